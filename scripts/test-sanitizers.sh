#!/usr/bin/env bash
# Builds the engine, the plug-in and the tests twice more, with AddressSanitizer
# + UndefinedBehaviorSanitizer and with ThreadSanitizer, and runs every test
# but Ardour's and the validators' (both load the module into a program built
# without the sanitizer's runtime, which cannot load it). Every report is fatal.
# Usage: scripts/test-sanitizers.sh [address|thread]   (both when none is given)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

root="$(pwd)"
suppressions="$root/tests/sanitizers"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(address thread)

for kind in "${kinds[@]}"; do
    case "$kind" in
        address) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined" ;;
        thread)  flags="-fsanitize=thread" ;;
        *) echo "unknown sanitizer: $kind" >&2; exit 2 ;;
    esac

    build_dir="build/sanitize-$kind"
    echo "== $kind: building in $build_dir"
    # Line tables only and light optimisation: reports name file and line,
    # and the build stays quick.
    cmake -S . -B "$build_dir" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
        -DCMAKE_C_FLAGS="$flags -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" \
        -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$flags" \
        -DDRAVLIN_BUILD_BENCH=OFF
    cmake --build "$build_dir" --parallel "$(nproc)" \
        --target engine_tests plugin_tests processor_tests editor_tests host_tests

    echo "== $kind: running the tests"
    export ASAN_OPTIONS="abort_on_error=0:halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:strict_init_order=1"
    export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:print_suppressions=0"
    ctest --test-dir "$build_dir" --output-on-failure --timeout 1200 -LE "daw|validator"
done
