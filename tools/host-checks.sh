#!/usr/bin/env bash
# tools/host-checks.sh [BUILD]: the checks real hosts make, on the module of
# build/BUILD (release by default):
#   - the VST3 SDK's validator, plain and extensive (-e), with no display and
#     no QT_QPA_PLATFORM, then the same under a virtual X display;
#   - a headless Ardour 7 render of MIDI files at blocks of 1024 and 333
#     frames, with and without a display: every note-on must show an attack;
#   - the editor opened by Ardour 7's GUI under Xvfb (tools/ardour-editor-check.sh).
# Settings: VST3_VALIDATOR (the validator's path), ARDOUR_HARNESS (the folder
# with render.sh). A tool that is not there is skipped with a message saying
# so; a check that runs and fails fails the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build/${1:-release}
bundle=$build/Ormel2.vst3
validator=${VST3_VALIDATOR:-$top/../shared/tools/vst3-validator}
harness=${ARDOUR_HARNESS:-$top/../shared/hosttests/ardour}

[[ -d $bundle ]] || { echo "host-checks: no module at $bundle (build it first)" >&2; exit 1; }
work=$(mktemp -d /tmp/ormel2-hostchecks.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0

if [[ -x $validator ]]; then
  for display in none xvfb; do
    for mode in "" -e; do
      log=$work/validator-$display${mode}.log
      if [[ $display == none ]]; then
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 900 "$validator" $mode "$bundle" >"$log" 2>&1 && rc=0 || rc=$?
      else
        env -u QT_QPA_PLATFORM timeout 900 xvfb-run -a "$validator" $mode "$bundle" >"$log" 2>&1 && rc=0 || rc=$?
      fi
      result=$(grep -E '^Result:' "$log" | tail -n 1 || true)
      echo "vst3-validator ${mode:-(standard)}, display $display: ${result:-no result} (exit $rc)"
      if [[ $rc -ne 0 ]]; then
        grep -E 'ERROR|Failed' "$log" | head -n 20 || tail -n 30 "$log"
        status=1
      fi
    done
  done
else
  echo "SKIPPED: the VST3 validator is not at $validator (set VST3_VALIDATOR to run it)"
fi

if [[ -x $harness/render.sh ]]; then
  # The module finds its content below the Program Files folder.
  content="$work/programs/Kivvora/Ormel!2"
  mkdir -p "$content"
  "$build/tools/contentgen/ormel2-contentgen" "$content" >/dev/null
  for midi in "$harness/testdata/ongrid.mid" demo; do
    for block in 1024 333; do
      for display in none xvfb; do
        name=$(basename "$midi" .mid)-$block-$display
        run=(env -u QT_QPA_PLATFORM ProgramFiles="$work/programs" RENDER_BLOCK=$block RENDER_REQUIRE_ONSETS=1
             RENDER_WORKDIR="$work/$name")
        if [[ $display == none ]]; then
          run=(env -u DISPLAY -u WAYLAND_DISPLAY "${run[@]}")
        else
          run=(xvfb-run -a "${run[@]}")
        fi
        # Ardour's freewheeling export itself comes out all silent now and
        # then on a busy machine (its own LV2 synth does the same), so a
        # wholly silent render is tried again, twice at most; notes missing
        # from a render that sounds fail at once.
        for attempt in 1 2 3; do
          rm -rf "$work/$name"
          "${run[@]}" "$harness/render.sh" "$bundle" "Ormel!2" "$midi" "$work/$name.wav" >"$work/$name.log" 2>&1 && rc=0 || rc=$?
          [[ $rc -eq 2 && $attempt -lt 3 ]] || break
          echo "ardour render $(basename "$midi"), block $block, display $display: silent export, trying again"
        done
        echo "ardour render $(basename "$midi"), block $block, display $display: $(grep -E 'onsets:' "$work/$name.log" | sed 's/^render.sh: //' || true) (exit $rc)"
        if [[ $rc -ne 0 ]]; then
          tail -n 20 "$work/$name.log"
          status=1
        fi
      done
    done
  done
else
  echo "SKIPPED: the Ardour render harness is not at $harness (set ARDOUR_HARNESS to run it)"
fi

# Ardour's own GUI opens the editor on a virtual display (SKIPPED without it).
"$top/tools/ardour-editor-check.sh" "${1:-release}" || status=1
exit $status
