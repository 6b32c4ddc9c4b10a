#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own. Xvfb picks a free display
# number itself and reports it once it listens (-displayfd), so runs side by
# side never race for one number, and the command starts only when the
# screen is up.
set -euo pipefail
dir=$(mktemp -d)
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
number=""
read -r number <"$dir/display" || true
if [[ -z "$number" ]]; then
    echo "with-xvfb.sh: the virtual screen did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
if [[ $status != 0 ]]; then
    # What the screen said, and whether it was still up, tell a failure of
    # the display from one of the command.
    if kill -0 "$xvfb" 2>/dev/null; then state="still running"; else state="gone"; fi
    echo "with-xvfb.sh: the command failed ($status) on display :$number; the virtual screen is $state. Its log:" >&2
    cat "$dir/xvfb.log" >&2
fi
exit "$status"
