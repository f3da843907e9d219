#!/bin/sh
# Runs a third-party plug-in validator on the built bundle.
# Usage: run-validator.sh TOOL ARGUMENTS...
# A validator that is not on PATH is reported as skipped (exit 77), so the
# tests still pass on a machine without it. A run fails when the validator
# exits with an error or reports a failed check (pluginval's "!!!" lines).
tool="$1"
shift

if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not on PATH: skipped"
    exit 77
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$tool" "$@" >"$log" 2>&1
status=$?
cat "$log"

if [ "$status" -ne 0 ]; then
    echo "$tool exited with status $status"
    exit 1
fi

if grep -q '^!!!' "$log"; then
    echo "$tool reported failed checks"
    exit 1
fi
