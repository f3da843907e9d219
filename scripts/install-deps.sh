#!/usr/bin/env bash
# Installs the Debian packages that building and testing DRAVLIN needs.
# Usage: scripts/install-deps.sh [build|test]
#   build: compiler, CMake and JUCE (enough to build and install the plug-in)
#   test:  the above plus GoogleTest, Google Benchmark, Xvfb and the tools the
#          editor tests use to click and take screenshots, and Ardour, whose
#          ardour7-lua the Ardour tests drive (its recommends, video tools,
#          are not needed).
set -euo pipefail
mode="${1:-build}"

packages=(build-essential cmake pkg-config juce-modules-source
          patch libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev
          fonts-dejavu-core)
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev
             xvfb xauth x11-utils xdotool imagemagick ardour
             libasound2 libfontconfig1 libfreetype6)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
