#!/usr/bin/env bash
# Cross-compiles DRAVLIN.vst3 for Windows x64 with MinGW-w64, from the same
# sources and CMake project as the Linux build, together with the host-level
# test program (host_tests.exe) that scripts/check-windows.sh runs under Wine.
# Installs the Debian packages and builds the static libraries it needs first.
# Usage: scripts/build-windows.sh [BUILD_DIR]   (default: build/windows)
# Result: BUILD_DIR/plugin/DRAVLIN_artefacts/Release/VST3/DRAVLIN.vst3
#         (DRAVLIN.vst3/Contents/x86_64-win/DRAVLIN.vst3 inside)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build_dir="${1:-build/windows}"
deps_dir="$root/build/windows-deps"
prefix="$deps_dir/prefix"
mingw=/usr/x86_64-w64-mingw32

scripts/windows-deps.sh "$deps_dir"

# The in-process tests and the benchmarks stay Linux-only; only the module and
# the host-level test program are built. Test discovery would have to run the
# Windows program at build time, so it is left to test time.
cmake -S . -B "$build_dir" \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release \
      -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
      -DDRAVLIN_BUILD_BENCH=OFF -DDRAVLIN_BUILD_TESTS=ON \
      -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
      -DGTest_DIR="$prefix/lib/cmake/GTest" \
      -DZLIB_LIBRARY="$mingw/lib/libz.a" -DZLIB_LIBRARY_RELEASE="$mingw/lib/libz.a" \
      -DZLIB_INCLUDE_DIR="$mingw/include" \
      -DPNG_LIBRARY="$prefix/lib/libpng16.a" -DPNG_LIBRARY_RELEASE="$prefix/lib/libpng16.a" \
      -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
      -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" -DJPEG_LIBRARY_RELEASE="$prefix/lib/libjpeg.a" \
      -DJPEG_INCLUDE_DIR="$prefix/include"
cmake --build "$build_dir" --target DRAVLIN_VST3 host_tests --parallel "${DRAVLIN_JOBS:-$(nproc)}"

bundle="$build_dir/plugin/DRAVLIN_artefacts/Release/VST3/DRAVLIN.vst3"
test -f "$bundle/Contents/x86_64-win/DRAVLIN.vst3"
echo "Built $bundle"
