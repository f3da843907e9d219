#!/bin/sh
# Runs a test program with an X display: the current one if there is one,
# otherwise a private Xvfb started by xvfb-run (given as the first argument).
xvfb_run="$1"
shift
if [ -n "$DISPLAY" ]; then
    exec "$@"
fi
exec "$xvfb_run" -a -s "-screen 0 1600x1200x24" "$@"
