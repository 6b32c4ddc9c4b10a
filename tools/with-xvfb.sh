#!/usr/bin/env bash
# Runs a command on a virtual X screen of its own.
#   with-xvfb.sh [--screen WIDTHxHEIGHTxDEPTH] command...
# The screen is 1280x1024x24 unless --screen says otherwise.
#
# The display number is a free one away from :0 (a desktop's own screen may
# be :0 where its lock file is not visible here); the search starts at a
# number drawn from the process id, so runs side by side rarely try the same
# one, and a number taken meanwhile only costs a try of the next. Xvfb
# reports the number once it accepts connections (-displayfd), so the
# command starts only when the screen is up, however slow the machine.
# -noreset keeps the screen up between the command's connections: a server
# that resets as its last client leaves refuses the next one for a moment,
# and a program that opens the display again (a second start in one
# process) would fail at random.
set -euo pipefail
# The numbers tried, and how long a screen may take to come up before the
# start counts as hung.
first_display=100
display_range=800
tries=40
start_limit_seconds=120
screen=1280x1024x24
if [[ "${1:-}" == --screen ]]; then
    screen=$2
    shift 2
fi

dir=$(mktemp -d)
xvfb=""
trap '[[ -n "$xvfb" ]] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }; rm -rf "$dir"' EXIT
number=""
candidate=$((first_display + $$ % display_range))
for ((try = 0; try < tries; ++try)); do
    candidate=$((first_display + (candidate - first_display + 1) % display_range))
    if [[ -e "/tmp/.X$candidate-lock" || -e "/tmp/.X11-unix/X$candidate" ]]; then
        continue
    fi
    rm -f "$dir/display"
    mkfifo "$dir/display"
    Xvfb ":$candidate" -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp \
        3>"$dir/display" 2>"$dir/xvfb.log" &
    xvfb=$!
    # The number arrives once the screen listens; nothing (the pipe closes)
    # when the server ended, the number being taken after all.
    read -r -t "$start_limit_seconds" number <"$dir/display" || true
    if [[ -n "$number" ]]; then
        break
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
done
if [[ -z "$number" ]]; then
    echo "with-xvfb.sh: the virtual screen did not start:" >&2
    cat "$dir/xvfb.log" >&2 2>/dev/null || true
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
