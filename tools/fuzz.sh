#!/usr/bin/env bash
# Builds every reader's libFuzzer program with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, build-fuzz/), seeds each corpus with
# the program's writers and the kept regression inputs, runs each harness
# for the given seconds (default 60) and prints executions, speed, coverage
# and findings per reader. Findings are written to build-fuzz/findings/.
# The harness project_roundtrip reads a project against the registry that
# start-up makes (every built-in effect, on the software GPU device) and
# requires that what it loaded saves, reads back whole and saves again to
# the same bytes.
# Then runs the edit-operation fuzzer for EDIT_FUZZ_STEPS random commands
# (default 1000000; 0 skips it) with the seed EDIT_FUZZ_SEED and prints
# its steps and speed.
#
# FUZZ_RUNS=N stops each harness after N executions (the seconds, when
# given, still bound it; without them only the runs do). FUZZ_FORK=N runs
# each harness in N worker processes at once (libFuzzer's fork mode; the
# runs count over all of them). FUZZ_JOBS=N instead runs N independent
# fuzzers on the shared corpus, each with its share of the runs (no restart
# per job: the faster choice for harnesses that are slow to start). FUZZ_READERS
# names the harnesses to run ("ini wav ..."; "none" runs only the edit
# fuzzer; default all). FUZZ_PARALLEL runs that many harnesses at once
# (default 1). FUZZ_BUILD=0 uses the programs already built.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${FUZZ_RUNS:-}"
if [[ -n "$runs" ]]; then seconds="${1:-0}"; else seconds="${1:-60}"; fi
jobs="${FUZZ_BUILD_JOBS:-$(nproc)}"
parallel="${FUZZ_PARALLEL:-1}"
edit_steps="${EDIT_FUZZ_STEPS:-1000000}"
edit_seed="${EDIT_FUZZ_SEED:-$(date +%s)}"
# The harnesses of the editor's files write into the user's data folders.
# Kept in memory where the system offers it: the harnesses write a file per input.
if [[ -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
tmp_home=$(mktemp -d)
trap 'rm -rf "$tmp_home"' EXIT
export XDG_DATA_HOME="$tmp_home/share" XDG_CONFIG_HOME="$tmp_home/config" XDG_RUNTIME_DIR="$tmp_home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
# The built-in effects make their shaders on the software device.
export LP_NUM_THREADS="${LP_NUM_THREADS:-2}"
# The image decoders' own warnings about damaged files would fill the logs.
export QT_LOGGING_RULES='qt.gui.imageio*.warning=false'
if [[ "${FUZZ_BUILD:-1}" != 0 ]]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DPLOMER2_FUZZ=ON -DPLOMER2_BUILD_BENCH=OFF >/dev/null
    cmake --build build-fuzz --parallel "$jobs" --target fuzzers fuzz_seeds $([[ "$edit_steps" != 0 ]] && echo test_edit)
fi
work=build-fuzz/corpus
findings=build-fuzz/findings
mkdir -p "$work" "$findings"
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1

# Runs one harness over its corpus and prints its line of the table.
fuzz_reader() # <reader>
{
    local reader="$1"
    local fuzzer="build-fuzz/fuzz/fuzz_$reader" corpus="$work/$reader" log="$findings/$reader.log"
    mkdir -p "$corpus" "$findings/$reader"
    cp -n "$work/seeds/$reader"/* tests/fuzz/corpus/"$reader"/* "$corpus"/ 2>/dev/null || true
    local limits=(-max_total_time="$seconds")
    local jobs="${FUZZ_JOBS:-}"
    if [[ -n "$runs" ]]; then
        if [[ -n "$jobs" ]]; then limits+=(-runs="$(( (runs + jobs - 1) / jobs ))"); else limits+=(-runs="$runs"); fi
    fi
    [[ -n "${FUZZ_FORK:-}" ]] && limits+=(-fork="$FUZZ_FORK")
    if [[ -n "$jobs" ]]; then
        # Each job writes its log as fuzz-<n>.log into the working folder.
        local root="$PWD" jobdir="$findings/$reader-jobs"
        rm -rf "$jobdir" && mkdir -p "$jobdir"
        (cd "$jobdir" && "$root/$fuzzer" "$root/$corpus" "${limits[@]}" -jobs="$jobs" -workers="$jobs" -timeout=10 \
            -rss_limit_mb=4096 -max_len=65536 -artifact_prefix="$root/$findings/$reader/" -print_final_stats=1 \
            >"$root/$log" 2>&1) || true
        cat "$jobdir"/fuzz-*.log >>"$log" 2>/dev/null || true
    else
        "$fuzzer" "$corpus" "${limits[@]}" -timeout=10 -rss_limit_mb=4096 -max_len=65536 \
            -artifact_prefix="$findings/$reader/" -print_final_stats=1 >"$log" 2>&1 || true
    fi
    local executions speed cov found
    if [[ -n "$jobs" ]]; then
        # Every job prints its own final statistics into its own log (the
        # combined log holds them twice: libFuzzer echoes them too): their sum.
        executions=$(cat "$jobdir"/fuzz-*.log 2>/dev/null | grep -o 'stat::number_of_executed_units: *[0-9]*' \
                     | grep -o '[0-9]*$' | awk '{ s += $1 } END { print s + 0 }')
        speed=$(cat "$jobdir"/fuzz-*.log 2>/dev/null | grep -o 'stat::average_exec_per_sec: *[0-9]*' \
                | grep -o '[0-9]*$' | awk '{ s += $1 } END { print s + 0 }')
    elif [[ -n "${FUZZ_FORK:-}" ]]; then
        # The final statistics of fork mode count only the parent's own
        # runs: its last progress line counts those of every worker.
        executions=$(grep -o '^#[0-9]*:' "$log" | tail -1 | tr -d '#:' || true)
        speed=$(grep -o 'exec/s [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
    else
        executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
        speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    fi
    executions=${executions:-0}
    speed=${speed:-0}
    cov=$(grep -o 'cov: [0-9]*' "$log" | grep -o '[0-9]*' | sort -n | tail -1 || true)
    cov=${cov:-0}
    found=$(find "$findings/$reader" -type f | wc -l)
    printf '%-14s %12s %10s %8s %s\n' "$reader" "$executions" "$speed" "$cov" "$found"
}

readers="${FUZZ_READERS:-}"
if [[ -z "$readers" ]]; then
    readers=$(for fuzzer in build-fuzz/fuzz/fuzz_*; do echo "${fuzzer##*/fuzz_}"; done)
fi
if [[ "$readers" != none ]]; then
    build-fuzz/tests/fuzz/fuzz_seeds "$work/seeds"
    printf '%-14s %12s %10s %8s %s\n' reader executions exec/s cov findings
    running=0
    for reader in $readers; do
        if (( running >= parallel )); then
            wait -n || true
            running=$(( running - 1 ))
        fi
        fuzz_reader "$reader" &
        running=$(( running + 1 ))
    done
    wait
fi

if [[ "$edit_steps" != 0 ]]; then
    log="$findings/edit.log"
    start=$(date +%s)
    status=passed
    PLOMER2_EDIT_FUZZ_STEPS="$edit_steps" PLOMER2_EDIT_FUZZ_SEED="$edit_seed" \
        build-fuzz/tests/edit/test_edit --gtest_filter='EditFuzz.*' >"$log" 2>&1 || status=FAILED
    elapsed=$(( $(date +%s) - start ))
    printf '\nedit fuzzer: %s steps, seed %s, %s s, %s steps/s: %s (log: %s)\n' "$edit_steps" "$edit_seed" \
        "$elapsed" "$(( edit_steps / (elapsed > 0 ? elapsed : 1) ))" "$status" "$log"
fi
