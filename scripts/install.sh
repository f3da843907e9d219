#!/usr/bin/env bash
# Builds DRAVLIN.vst3 in Release and installs it where VST3 hosts look for it
# (~/.vst3). Installs the Debian packages it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build

build_dir=build/release
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
      -DDRAVLIN_BUILD_TESTS=OFF -DDRAVLIN_BUILD_BENCH=OFF
cmake --build "$build_dir" --target DRAVLIN_VST3 --parallel "$(nproc)"

bundle="$build_dir/plugin/DRAVLIN_artefacts/Release/VST3/DRAVLIN.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/DRAVLIN.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/DRAVLIN.vst3"
