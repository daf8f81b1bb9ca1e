#!/usr/bin/env bash
# tools/ardour-editor-check.sh [BUILD]: opens the editor of build/BUILD's module
# (release by default) inside Ardour 7's own GUI on a virtual X display and
# checks that Ardour's plug-in window holds the editor at 860 x 537.
#
# The Ardour render harness (ARDOUR_HARNESS, its render.sh) makes the session:
# one MIDI track with the instrument. This script then gives Ardour a private
# config in which the dummy audio backend is shown and starts by itself, and
# marks the instrument's plug-in window as open in the session's saved window
# state, so Ardour opens the editor while it loads the session: no clicks.
#
# Output: the X window tree lines of the editor, a screenshot of the display
# (PNG with netpbm, else XWD) in ARDOUR_EDITOR_OUT (default build/BUILD/ardour-editor).
# Exit 0 when the window is there (or SKIPPED when Ardour's GUI, Xvfb or the
# harness is missing), 1 when it is not after two tries.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

if [[ ${1:-} == --inner ]]; then
  # Runs on the virtual display: start Ardour, wait for the editor, take the picture.
  session=$2 out=$3 log=$4
  # Ardour titles its plug-in window "<track>: <plug-in> (by <vendor>) [VST3]".
  # Prints that window's line and the first 860 x 537 window of the module
  # below it (deeper in the tree), if any.
  editor_lines() {
    awk 'index($0, ": Ormel!2 (by ") && index($0, "[VST3]\":") {
           match($0, /^ */); depth = RLENGTH; sub(/^ */, ""); print; inside = 1; next }
         inside { match($0, /^ */); if (RLENGTH <= depth) { inside = 0; next }
                  if (index($0, "\"Ormel!2\": (") && index($0, " 860x537+")) { sub(/^ */, ""); print; exit } }'
  }
  timeout -k 5 120 "${ARDOUR_GUI:-/usr/bin/ardour}" -n -a "$session" >"$log" 2>&1 &
  pid=$!
  found=""
  for _ in $(seq 1 90); do
    sleep 1
    kill -0 "$pid" 2>/dev/null || break
    tree=$(xwininfo -root -tree 2>/dev/null || true)
    if editor_lines <<<"$tree" | grep -q 860x537; then
      sleep 3 # let it paint
      tree=$(xwininfo -root -tree)
      found=1
      break
    fi
  done
  if [[ -n $found ]]; then
    editor_lines <<<"$tree"
    if command -v xwdtopnm >/dev/null && command -v pnmtopng >/dev/null; then
      xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out.png" && echo "screenshot: $out.png"
    else
      xwd -root -silent -out "$out.xwd" && echo "screenshot: $out.xwd"
    fi
  else
    xwininfo -root -tree 2>/dev/null | grep -E '^ +0x' | grep -v 'has no name' | head -n 20 >&2 || true
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -n $found ]]
  exit
fi

build=$top/build/${1:-release}
bundle=$build/Ormel2.vst3
harness=${ARDOUR_HARNESS:-$top/../shared/hosttests/ardour}
[[ -n ${ARDOUR_HARNESS:-} || -d $harness ]] || harness=$top/../../shared/hosttests/ardour # from a worktree
outdir=${ARDOUR_EDITOR_OUT:-$build/ardour-editor}
gui=${ARDOUR_GUI:-/usr/bin/ardour}

[[ -d $bundle ]] || { echo "ardour-editor-check: no module at $bundle (build it first)" >&2; exit 1; }
for tool in "$gui" xvfb-run xwininfo xwd python3; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: Ardour editor check: $tool is not installed"; exit 0; }
done
[[ -x $harness/render.sh ]] || { echo "SKIPPED: Ardour editor check: no harness at $harness"; exit 0; }

work=$(mktemp -d /tmp/ormel2-ardour-editor.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$outdir"

# The module finds its content below the Program Files folder.
content="$work/programs/Kivvora/Ormel!2"
mkdir -p "$content"
"$build/tools/contentgen/ormel2-contentgen" "$content" >/dev/null
export ProgramFiles="$work/programs"

attempt_once() {
  local run=$1
  rm -rf "$run"
  mkdir -p "$run"
  # The session (and the VST3 scan and cache Ardour needs) come from the harness;
  # its render is not what is checked here, so a silent one (2) is fine.
  local rc=0
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM RENDER_WORKDIR="$run" RENDER_TAIL=0.5 RENDER_TIMEOUT=120 \
    "$harness/render.sh" "$bundle" "Ormel!2" demo "$run/demo.wav" >"$run/render.log" 2>&1 || rc=$?
  if [[ ! -f $run/render/render.ardour ]] || [[ $rc -ne 0 && $rc -ne 2 ]]; then
    echo "ardour-editor-check: the harness made no session (exit $rc):" >&2
    tail -n 15 "$run/render.log" >&2
    return 1
  fi

  # Ardour's config: show the dummy backend (hidden by default) and start it
  # at once as the last engine set-up, so no set-up dialog waits for a click.
  local cfg=$run/config/ardour7
  mkdir -p "$cfg"
  touch "$cfg/.a7" # not a first run: no new-user wizard
  cat >"$cfg/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

  # Ardour keeps each plug-in window's state in the session as
  # <Extra><UI><Window name="P-<route id>-<processor id>" visible=...>.
  python3 - "$run/render/render.ardour" <<'EOF' || return 1
import sys, xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
root = tree.getroot()
route = next(r for r in root.iter("Route") if r.get("name") == "Instrument")
proc = next(p for p in route.iter("Processor") if p.get("type") == "vst3")
extra = root.find("Extra")
if extra is None:
    extra = ET.SubElement(root, "Extra")
ui = extra.find("UI")
if ui is None:
    ui = ET.SubElement(extra, "UI")
ET.SubElement(ui, "Window", {"name": "P-%s-%s" % (route.get("id"), proc.get("id")), "visible": "1",
                             "x-off": "0", "y-off": "0", "x-size": "-1", "y-size": "-1", "custom-ui": "1"})
tree.write(path, encoding="UTF-8", xml_declaration=True)
EOF

  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$run/config" XDG_CACHE_HOME="$run/cache" \
    VST3_PATH="$run/vst3" ARDOUR_GUI="$gui" \
    timeout -k 10 200 xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" \
    "$top/tools/ardour-editor-check.sh" --inner "$run/render/render.ardour" "$outdir/ardour-editor" "$run/ardour-gui.log"
}

for attempt in 1 2; do
  if attempt_once "$work/run$attempt"; then
    echo "ardour editor: the editor opened in Ardour's plug-in window at 860 x 537 (try $attempt)"
    exit 0
  fi
  echo "ardour editor: no 860 x 537 editor window in Ardour (try $attempt); Ardour's log:"
  grep -E 'ERROR|WARNING|rror' "$work/run$attempt/ardour-gui.log" 2>/dev/null | grep -v 'ALSA lib' | tail -n 10 || true
done
exit 1
