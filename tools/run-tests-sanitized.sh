#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/) and the threaded parts (worker, event, render with the player,
# cache, export) with ThreadSanitizer (build-tsan/), runs them headless and
# prints a summary. Usage: tools/run-tests-sanitized.sh [address|thread|all]
# SANITIZE_JOBS sets the build and test parallelism (default 2). Reports in
# system libraries are suppressed with a reason in tools/*.supp.
# SANITIZE_ASAN_DIR names the address build folder (default build-asan); the
# fuzzing tree of tools/fuzz.sh (build-fuzz) is built with the same
# sanitizers and may serve instead of a second build.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
which="${1:-all}"
jobs="${SANITIZE_JOBS:-2}"
compiler_c="${SANITIZE_CC:-clang}"
compiler_cxx="${SANITIZE_CXX:-clang++}"

export QT_QPA_PLATFORM=offscreen
export VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
tmp_home=$(mktemp -d)
trap 'rm -rf "$tmp_home"' EXIT
export XDG_DATA_HOME="$tmp_home/share" XDG_CONFIG_HOME="$tmp_home/config" XDG_RUNTIME_DIR="$tmp_home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

summary=()

configure() # <build dir> <sanitizer>
{
    CC="$compiler_c" CXX="$compiler_cxx" cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPLOMER2_SANITIZE="$2" -DPLOMER2_BUILD_BENCH=OFF >/dev/null
}

# Runs ctest in a build folder and adds a line to the summary.
run_ctest() # <label> <build dir> [ctest arguments...]
{
    local label="$1" dir="$2"
    shift 2
    local log="$root/$dir/sanitized-tests.log"
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 1200 "$@") >"$log" 2>&1
    local line
    line=$(grep -E 'tests passed|tests failed' "$log" | tail -1)
    local reports
    reports=$(grep -cE '^(==[0-9]+==ERROR|SUMMARY: (Address|Undefined|Thread|Leak)Sanitizer|WARNING: ThreadSanitizer)|runtime error:' "$log")
    summary+=("$(printf '%-16s %s; sanitizer reports: %s (log: %s)' "$label" "${line:-no result}" "$reports" "$log")")
}

if [[ "$which" == address || "$which" == all ]]; then
    asan_dir="${SANITIZE_ASAN_DIR:-build-asan}"
    if ! grep -q '^PLOMER2_FUZZ:BOOL=ON' "$asan_dir/CMakeCache.txt" 2>/dev/null; then
        configure "$asan_dir" address
    fi
    if cmake --build "$asan_dir" --parallel "$jobs"; then
        # Tests of out-of-memory paths ask for more than the machine has.
        export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:suppressions=$root/tools/asan.supp:print_suppressions=0"
        export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/ubsan.supp"
        # The Vulkan loader unloads the Mesa driver when the last instance
        # goes. What the driver keeps in its globals from its first start
        # (two 56-byte blocks) then has no owner and no module name, so the
        # rule for the driver in lsan.supp cannot match it. Preloaded, the
        # driver stays to the end and its memory stays its own.
        icd_library=$(sed -n 's/.*"library_path": *"\([^"]*\)".*/\1/p' "$VK_ICD_FILENAMES")
        LD_PRELOAD="$icd_library" run_ctest "asan+ubsan" "$asan_dir"
        unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
    else
        summary+=("asan+ubsan       build failed")
    fi
fi

if [[ "$which" == thread || "$which" == all ]]; then
    configure build-tsan thread
    threaded=(test_worker test_event test_render test_cache test_plugin)
    if cmake --build build-tsan --parallel "$jobs" --target "${threaded[@]}"; then
        export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp:print_suppressions=0"
        # The suites of the threaded executables; of the plug-in tests, export.
        suites='ActiveScene|AudioCache|AudioRender|CacheKey|CacheService|EventCommand|EventInstance|EventService'
        suites+='|ImageCache|LayerMatrix|LayerVolume|LevelMeter|MediaItemFetch|ModelCache|MoviePlayer|NestedRender'
        suites+='|ObjectDraw|PreLoadCache|RenderContext|RenderSection|RenderWorkers|SceneFrame|SectionTime'
        suites+='|ServiceBindings|VramCache|WaveformCache|WorkerThread|OutputExport|AviExport'
        run_ctest "tsan" build-tsan -R "^($suites)[A-Za-z]*\\."
        unset TSAN_OPTIONS
    else
        summary+=("tsan             build failed")
    fi
fi

printf '\n%s\n' "${summary[@]}"
