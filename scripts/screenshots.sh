#!/usr/bin/env bash
# Makes docs/screenshot-en.png and docs/screenshot-sv.png from the built
# plug-in: the host test program opens the editor in a private X server while
# audio plays, switches it from Swedish to English with a click, and saves the
# window in each language.
# Usage: scripts/screenshots.sh [build-dir]   (default build/test; configured
# and built there when needed)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

build_dir="${1:-build/test}"
[ -f "$build_dir/CMakeCache.txt" ] || cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --target host_tests --parallel "$(nproc)"

host_tests=$(find "$build_dir/tests/host" -type f -name host_tests -perm -u+x | head -n 1)
[ -n "$host_tests" ] || { echo "host_tests not found in $build_dir" >&2; exit 1; }

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT

DRAVLIN_SCREENSHOT_DIR="$shots" xvfb-run -a -s "-screen 0 1600x1200x24" \
    "$host_tests" --gtest_filter='EditorWindow.*'

mkdir -p docs
cp "$shots/screenshot-en.png" "$shots/screenshot-sv.png" docs/
echo "Wrote docs/screenshot-en.png and docs/screenshot-sv.png"
