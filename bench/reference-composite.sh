#!/usr/bin/env bash
# The reference composite, side by side with ffmpeg on this machine: makes
# the media, then renders the same 300-frame 1080p30 scene with ffmpeg's
# filter graph and with our export (bench_export_scene loading
# bench/reference-composite.plp2), one after the other, on all cores and
# then pinned to two cores (taskset -c 0,1), three runs each, to an AVI file
# and to a sink that discards the frames. Prints the median fps (whole
# process, start to exit), our ratio to ffmpeg and the peak RSS of both,
# and our per-stage times of the median run.
#
# Usage: bench/reference-composite.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR  the CMake build folder with bin/bench_export_scene (default: build)
#   WORK_DIR   media and outputs (default: ${TMPDIR:-/tmp}/reference-composite)
# Environment: REFERENCE_DIR  the folder of make-media.sh and
#   ffmpeg-reference.sh (default: ../shared/bench beside the checkout);
#   RUNS (default 3); MODES (default "null avi"); CORES (default "all 0,1").
# Needs: ffmpeg (Debian: apt-get install ffmpeg), fonts-dejavu-core, python3.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(dirname "$HERE")
BUILD=$(cd "${1:-$REPO/build}" && pwd)
WORK=${2:-${TMPDIR:-/tmp}/reference-composite}
RUNS=${RUNS:-3}
MODES=${MODES:-null avi}
CORES=${CORES:-all 0,1}

if [[ -z "${REFERENCE_DIR:-}" ]]; then
    for candidate in "$REPO/../shared/bench" "$REPO/../../shared/bench"; do
        if [[ -f "$candidate/ffmpeg-reference.sh" ]]; then
            REFERENCE_DIR=$(cd "$candidate" && pwd)
            break
        fi
    done
fi
[[ -f "${REFERENCE_DIR:-}/ffmpeg-reference.sh" ]] || { echo "set REFERENCE_DIR to the folder of ffmpeg-reference.sh" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing: apt-get install ffmpeg" >&2; exit 2; }
[[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf ]] || { echo "DejaVu fonts missing: apt-get install fonts-dejavu-core" >&2; exit 2; }
EXPORT="$BUILD/bin/bench_export_scene"
[[ -x "$EXPORT" ]] || { echo "build bench_export_scene first ($EXPORT)" >&2; exit 2; }

MEDIA="$WORK/media"
OUT="$WORK/out"
mkdir -p "$WORK" "$OUT"
bash "$REFERENCE_DIR/make-media.sh" "$MEDIA" >/dev/null
# The project refers to its media as @MEDIA@.
PROJECT="$WORK/reference-composite.plp2"
sed "s|@MEDIA@|$MEDIA|g" "$HERE/reference-composite.plp2" >"$PROJECT"

# Runs one command and prints "wall_seconds peak_rss_kib" of that process
# (taskset and the ffmpeg script exec, so the process measured is the
# renderer itself); the command's standard output goes to the file $1.
measure() {
    local log=$1
    shift
    python3 - "$log" "$@" <<'EOF'
import os, sys, time
log, argv = sys.argv[1], sys.argv[2:]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    fd = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(fd, 1)
    os.execvp(argv[0], argv)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
if os.waitstatus_to_exitcode(status) != 0:
    sys.stderr.write("failed: %s\n" % " ".join(argv))
    sys.exit(1)
print("%.3f %d" % (wall, usage.ru_maxrss))
EOF
}

FRAMES=300
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "reference composite: ${FRAMES} frames 1920x1080 30 fps, $(nproc) cores, median of $RUNS runs"
echo "ffmpeg: $(ffmpeg -hide_banner -version | head -1)"
for cores in $CORES; do
    pin=()
    [[ $cores == all ]] || pin=(taskset -c "$cores")
    for mode in $MODES; do
        ff_walls=() ff_rss=() our_walls=() our_rss=() our_logs=()
        for ((run = 1; run <= RUNS; ++run)); do
            read -r wall rss < <(measure "$OUT/ffmpeg.log" "${pin[@]}" bash "$REFERENCE_DIR/ffmpeg-reference.sh" "$MEDIA" "$OUT" "$mode")
            ff_walls+=("$wall") ff_rss+=("$rss")
            rm -f "$OUT/ffmpeg.avi"
            target=(--null)
            [[ $mode == avi ]] && target=(--avi "$OUT/ours.avi")
            log="$OUT/ours-$cores-$mode-$run.log"
            read -r wall rss < <(measure "$log" "${pin[@]}" "$EXPORT" --project "$PROJECT" "${target[@]}")
            our_walls+=("$wall") our_rss+=("$rss") our_logs+=("$wall $log")
            rm -f "$OUT/ours.avi"
        done
        ff=$(median "${ff_walls[@]}")
        ours=$(median "${our_walls[@]}")
        ff_peak=$(printf '%s\n' "${ff_rss[@]}" | sort -g | tail -1)
        our_peak=$(printf '%s\n' "${our_rss[@]}" | sort -g | tail -1)
        median_log=$(printf '%s\n' "${our_logs[@]}" | sort -g | awk -v n="$RUNS" 'NR == int((n+1)/2) {print $2}')
        awk -v c="$cores" -v m="$mode" -v f="$FRAMES" -v ff="$ff" -v ours="$ours" -v fr="$ff_peak" -v or="$our_peak" 'BEGIN {
            printf "%-4s %-4s ffmpeg %6.2f fps %6.1f MiB | ours %6.2f fps %6.1f MiB | ratio %.2f\n",
                   c, m, f / ff, fr / 1024, f / ours, or / 1024, ff / ours }'
        # Our own figures of the median run: the export alone (without
        # start-up) and the time per stage.
        awk '/^(fps|render_ms|readback_ms|audio_ms|convert_ms|write_ms)/ {printf "  %s %s", $1, $2} END {print ""}' "$median_log"
    done
done
