#!/usr/bin/env bash
# The virtual screen the X11 runs use: a display number other than :0, and
# a screen that stays as it is between one client leaving and the next
# coming (as the editor's second start in one test process does). A screen
# that resets as its last client leaves loses what the first client left on
# it, and refuses connections while it resets.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
with_xvfb="$here/../../tools/with-xvfb.sh"
check='
set -eu
[ "$DISPLAY" != ":0" ] || { echo "the screen took display :0" >&2; exit 1; }
xprop -root -f PLOMER2_PROBE 8s -set PLOMER2_PROBE kept
# A fresh client once the first has gone.
seen=$(xprop -root PLOMER2_PROBE)
case "$seen" in
*kept*) ;;
*) echo "the screen reset between two clients: $seen" >&2; exit 1 ;;
esac
'
bash "$with_xvfb" sh -c "$check"
