#!/usr/bin/env bash
# Builds the Windows x64 module (scripts/build-windows.sh) and checks it:
#  1. statically: PE32+ x86-64, exactly the three VST3 exports, only Windows
#     system DLLs imported, the version resource made from the identity;
#  2. under Wine: the host-level test program, cross-built for Windows, loads
#     the DLL and runs all its checks;
#  3. the Windows module's output for the fixed test signal agrees with the
#     Linux module's within float noise.
# Usage: scripts/check-windows.sh   (after scripts/test.sh, whose Linux build in
# build/test it reuses; without it a Linux build is made in build/windows-linuxref;
# DRAVLIN_LINUX_BUILD names another Linux build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${DRAVLIN_JOBS:-$(nproc)}"
win_build="$root/build/windows"

DRAVLIN_JOBS="$jobs" scripts/build-windows.sh "$win_build"

# --- the Linux reference -------------------------------------------------------
linux_build="${DRAVLIN_LINUX_BUILD:-$root/build/test}"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  [ -n "${DRAVLIN_LINUX_BUILD:-}" ] || linux_build="$root/build/windows-linuxref"
  scripts/install-deps.sh test
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DDRAVLIN_BUILD_BENCH=OFF >/dev/null
fi
linux_build="$(cd "$linux_build" && pwd)"
cmake --build "$linux_build" --target host_tests --parallel "$jobs" > "$linux_build/host_tests-build.log" 2>&1 \
  || { tail -n 40 "$linux_build/host_tests-build.log"; exit 1; }
linux_tests="$linux_build/tests/host/host_tests_artefacts/Release/host_tests"
windows_tests="$win_build/tests/host/host_tests_artefacts/Release/host_tests.exe"
dll="$win_build/plugin/DRAVLIN_artefacts/Release/VST3/DRAVLIN.vst3/Contents/x86_64-win/DRAVLIN.vst3"

results="$win_build/check"
rm -rf "$results" && mkdir -p "$results"
passed=0 failed=0
count() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi; }

# --- 1. static checks of the DLL -------------------------------------------------
echo "== Static checks of $dll"
static_rc=0
python3 scripts/pe_inspect.py check "$dll" plugin/Identity.cmake || static_rc=$?
count "$static_rc"

# --- 2. under Wine, everything inside one X session ----------------------------
# A private prefix in the build folder; no Mono/Gecko prompts; a crash ends the
# program at once instead of waiting in Wine's debugger. `wineserver -w` lets
# each Wine session end before the next one starts.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX="$win_build/wineprefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
export LINUX_TESTS="$linux_tests" WINDOWS_TESTS="$windows_tests" RESULTS="$results" WINE="$wine" WINESERVER="$wineserver"

echo "== Host-level tests of the Windows module under Wine"
wine_rc=0
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  cd "$RESULTS"
  # The Linux module renders the reference output (without it the comparison
  # below fails).
  DRAVLIN_DUMP_OUTPUT=linux.f32 "$LINUX_TESTS" --gtest_filter="ReferenceRender.*" > linux-reference.log 2>&1 \
    || { cat linux-reference.log; echo "FAIL the Linux reference render did not run"; }
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 "$WINE" wineboot --init > wineboot.log 2>&1 || { cat wineboot.log; exit 91; }
  fi
  timeout 120 "$WINESERVER" -w
  rc=0
  DRAVLIN_DUMP_OUTPUT=windows.f32 DRAVLIN_SCREENSHOT_DIR=. \
    timeout 600 "$WINE" "$WINDOWS_TESTS" 2>&1 | tee host-tests.log
  rc=${PIPESTATUS[0]}
  timeout 120 "$WINESERVER" -w
  exit $rc
' || wine_rc=$?
case "$wine_rc" in
  91) echo "FAIL Wine could not set up its prefix" ;;
  124) echo "FAIL host_tests.exe timed out" ;;
  0) ;;
  *) echo "FAIL host_tests.exe exited with $wine_rc" ;;
esac
tests_passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$results/host-tests.log" 2>/dev/null || true)
tests_failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$results/host-tests.log" 2>/dev/null || true)
if [ "$wine_rc" -eq 0 ] && [ "${tests_passed:-0}" -eq 0 ]; then
  echo "FAIL host_tests.exe ran no test"; wine_rc=1
fi
count "$wine_rc"

# --- 3. the same output on both platforms ----------------------------------------
echo "== Windows output against Linux output"
compare_rc=0
python3 - "$results/linux.f32" "$results/windows.f32" <<'PY' || compare_rc=$?
import array, math, sys
def load(path):
    samples = array.array('f')
    try:
        with open(path, 'rb') as f:
            samples.frombytes(f.read())
    except OSError as e:
        sys.exit(f'FAIL {e}')
    if sys.byteorder != 'little':
        samples.byteswap()
    return samples
linux, windows = load(sys.argv[1]), load(sys.argv[2])
if len(linux) != len(windows) or not linux:
    sys.exit(f'FAIL {len(linux)} Linux samples, {len(windows)} Windows samples')
if not all(map(math.isfinite, windows)):
    sys.exit('FAIL the Windows output is not finite')
peak = max(map(abs, linux))
worst = max(abs(a - b) for a, b in zip(linux, windows))
rms = math.sqrt(sum((a - b) ** 2 for a, b in zip(linux, windows)) / len(linux))
# The C libraries differ (sin, exp, tanh of the two runtimes), so the last
# bits may; anything audible is far above this.
tolerance = 1e-4 * max(peak, 1.0)
print(f'{len(linux) // 2} frames, peak {peak:.6f}, largest difference {worst:.3g}, '
      f'rms difference {rms:.3g}, tolerance {tolerance:.3g}')
if peak == 0.0:
    sys.exit('FAIL the reference output is silent')
if worst > tolerance:
    sys.exit('FAIL the Windows output differs from the Linux output')
print('ok   outputs agree')
PY
count "$compare_rc"

echo "windows: host tests ${tests_passed:-0} passed, ${tests_failed:-0} failed"
echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
