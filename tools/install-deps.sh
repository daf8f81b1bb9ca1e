#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (run as root), and the
# comma-decimal locale the locale tests switch to.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang clang-format libclang-rt-14-dev
  qtbase5-dev libqt5xml5
  libboost-dev libboost-container-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  locales binutils python3
  # real hosts' checks: Ardour's headless render, a virtual display for the validator
  ardour sox xvfb xauth
  # Ardour's GUI opening the editor: the X window tree, a screenshot as PNG
  x11-utils x11-apps netpbm
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "the de_DE.UTF-8 locale is missing (run as root to generate it)" >&2
    exit 1
  fi
  sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi
