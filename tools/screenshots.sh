#!/usr/bin/env bash
# Writes the reference screenshots of the window tests into build/screenshots
# (or the folder given) for a person to look at.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-$PWD/build/screenshots}"
mkdir -p "$out"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export XDG_DATA_HOME="${XDG_DATA_HOME:-$(mktemp -d)}"
for suite in window control component dialog scenario; do
    PLOMER2_SCREENSHOTS="$out" "build/tests/$suite/test_$suite"
done
# The menu tests run a whole editor each: one process per test.
menu=build/tests/menu/test_menu_bar
for name in $("$menu" --gtest_list_tests | awk '/^[^ ]/ {suite=$1} /^  / {print suite $1}'); do
    PLOMER2_SCREENSHOTS="$out" "$menu" --gtest_filter="$name" > /dev/null
done
echo "screenshots in $out"
