#!/usr/bin/env bash
# Runs a command on the X display $DISPLAY with a window manager (openbox)
# managing it, as a user's desktop does: windows get a title bar and a frame
# drawn around them, and the window manager places, frames and announces
# them as it would for a user. The window manager is ended with the command.
#   with-window-manager.sh command...
# Usually inside with-xvfb.sh, which gives the display.
set -euo pipefail
# How long the window manager may take to take over the screen before its
# start counts as hung.
start_limit_seconds=120

if [[ -z "${DISPLAY:-}" ]]; then
    echo "with-window-manager.sh: no display (DISPLAY is not set)" >&2
    exit 1
fi
dir=$(mktemp -d)
manager=""
trap '[[ -n "$manager" ]] && { kill "$manager" 2>/dev/null; wait "$manager" 2>/dev/null; }; rm -rf "$dir"' EXIT
mkfifo "$dir/ready"
# openbox runs the start-up command once it manages the screen; the command
# says so through the pipe. openbox keeps the pipe's writing end, so the
# read ends (empty) should it stop before.
openbox --sm-disable --startup "sh -c 'echo up >\"$dir/ready\"'" 3>"$dir/ready" >"$dir/manager.log" 2>&1 &
manager=$!
state=""
read -r -t "$start_limit_seconds" state <"$dir/ready" || true
if [[ "$state" != up ]]; then
    echo "with-window-manager.sh: the window manager did not start:" >&2
    cat "$dir/manager.log" >&2 || true
    exit 1
fi
status=0
"$@" || status=$?
if [[ $status != 0 ]] && ! kill -0 "$manager" 2>/dev/null; then
    echo "with-window-manager.sh: the window manager had gone. Its log:" >&2
    cat "$dir/manager.log" >&2 || true
fi
exit "$status"
