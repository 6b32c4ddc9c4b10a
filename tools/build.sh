#!/usr/bin/env bash
# Configures and builds everything into build/ (Release with debug info).
# PLOMER2_WARNINGS_AS_ERRORS=ON (set by CI) fails the build on a warning.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPLOMER2_WARNINGS_AS_ERRORS="${PLOMER2_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build --parallel "$(nproc)"
