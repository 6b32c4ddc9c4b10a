#!/usr/bin/env bash
# Configures and builds everything into build/: RelWithDebInfo, or the build
# type PLOMER2_BUILD_TYPE names (CI: Release, the same -O2 without debug
# information). PLOMER2_WARNINGS_AS_ERRORS=ON (set by CI) fails the build on a
# warning; PLOMER2_PRECOMPILED_HEADERS=ON (set by CI) precompiles the headers
# of the larger test programs.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${PLOMER2_BUILD_TYPE:-RelWithDebInfo}" \
    -DPLOMER2_WARNINGS_AS_ERRORS="${PLOMER2_WARNINGS_AS_ERRORS:-OFF}" \
    -DPLOMER2_PRECOMPILED_HEADERS="${PLOMER2_PRECOMPILED_HEADERS:-OFF}" >/dev/null
cmake --build build --parallel "$(nproc)"
