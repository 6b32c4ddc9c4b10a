#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor. Arguments go to
# plomer2 (an optional project file).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found. plomer2 is a desktop program; to run it without a screen use:"
  echo "  xvfb-run -a -s '-screen 0 1920x1080x24' build/bin/plomer2 $*"
  exit 1
fi
exec build/bin/plomer2 "$@"
