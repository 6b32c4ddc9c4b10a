#!/usr/bin/env bash
# The reference composite, side by side with ffmpeg on this machine: makes
# the media, then renders the same 300-frame 1080p30 scene with ffmpeg's
# filter graph, with melt (melt-reference.sh, where melt is installed) and
# with our export (bench_export_scene loading bench/reference-composite.plp2),
# one after the other, on all cores and then pinned to two cores
# (taskset -c 0,1), three runs each, to an AVI file and to a sink that
# discards the frames. Prints per renderer the median fps (whole process,
# start to exit), the peak RSS and the median CPU seconds (user + system),
# our ratios to ffmpeg and to melt, and our per-stage times of the median run.
#
# Usage: bench/reference-composite.sh [--moving-blur | --both] [BUILD_DIR] [WORK_DIR]
#   --moving-blur  our scene with the blur's range moving from 10 to 11 over
#                  the scene instead of the constant 10 (the references stay
#                  as they are: they cannot move it); --both runs both scenes
#   BUILD_DIR  the CMake build folder with bin/bench_export_scene (default: build)
#   WORK_DIR   media and outputs (default: ${TMPDIR:-/tmp}/reference-composite)
# Environment: REFERENCE_DIR  the folder of make-media.sh, ffmpeg-reference.sh
#   and melt-reference.sh (default: ../shared/bench beside the checkout);
#   RUNS (default 3); MODES (default "null avi"); CORES (default "all 0,1");
#   MELT=0 leaves melt out.
# Needs: ffmpeg (Debian: apt-get install ffmpeg), fonts-dejavu-core, python3;
#   optionally melt (apt-get install melt).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(dirname "$HERE")
SCENES=(still)
case "${1:-}" in
  --moving-blur) SCENES=(moving); shift ;;
  --both) SCENES=(still moving); shift ;;
esac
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
WITH_MELT=0
if [[ ${MELT:-1} != 0 ]] && command -v melt >/dev/null && [[ -f "$REFERENCE_DIR/melt-reference.sh" ]]; then
    WITH_MELT=1
fi
EXPORT="$BUILD/bin/bench_export_scene"
[[ -x "$EXPORT" ]] || { echo "build bench_export_scene first ($EXPORT)" >&2; exit 2; }

MEDIA="$WORK/media"
OUT="$WORK/out"
mkdir -p "$WORK" "$OUT"
bash "$REFERENCE_DIR/make-media.sh" "$MEDIA" >/dev/null
# The project refers to its media as @MEDIA@.
declare -A PROJECTS
PROJECTS[still]="$WORK/reference-composite.plp2"
sed "s|@MEDIA@|$MEDIA|g" "$HERE/reference-composite.plp2" >"${PROJECTS[still]}"
# The variant whose blur changes every frame: nothing of the blurred image
# carries over from one frame to the next.
PROJECTS[moving]="$WORK/reference-composite-moving-blur.plp2"
sed -e "s|@MEDIA@|$MEDIA|g" -e 's|^範囲=10\(\r\{0,1\}\)$|範囲=10,11,直線移動,0\1|' "$HERE/reference-composite.plp2" >"${PROJECTS[moving]}"
grep -q '^範囲=10,11,' "${PROJECTS[moving]}" || { echo "the blur's range line was not found" >&2; exit 2; }

# Runs one command and prints "wall_seconds peak_rss_kib cpu_seconds" of that process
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
print("%.3f %d %.2f" % (wall, usage.ru_maxrss, usage.ru_utime + usage.ru_stime))
EOF
}

FRAMES=300
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "reference composite: ${FRAMES} frames 1920x1080 30 fps, $(nproc) cores, median of $RUNS runs"
echo "ffmpeg: $(ffmpeg -hide_banner -version | head -1)"
((WITH_MELT)) && echo "melt: $(melt -version 2>&1 | head -1)"
# One row: renderer, median fps, peak RSS and median CPU seconds of its runs.
row() {
    local name=$1 walls=$2 rss=$3 cpus=$4
    awk -v n="$name" -v f="$FRAMES" -v w="$(median $walls)" -v r="$(printf '%s\n' $rss | sort -g | tail -1)" \
        -v c="$(median $cpus)" 'BEGIN { printf "  %-7s %6.2f fps %6.1f MiB %6.1f CPU-s %6.1f CPU-ms/frame\n", n, f / w, r / 1024, c, 1000 * c / f }'
}
for scene in "${SCENES[@]}"; do
  PROJECT=${PROJECTS[$scene]}
  for cores in $CORES; do
    pin=()
    [[ $cores == all ]] || pin=(taskset -c "$cores")
    for mode in $MODES; do
        ff_walls=() ff_rss=() ff_cpu=() mt_walls=() mt_rss=() mt_cpu=() our_walls=() our_rss=() our_cpu=() our_logs=()
        for ((run = 1; run <= RUNS; ++run)); do
            read -r wall rss cpu < <(measure "$OUT/ffmpeg.log" "${pin[@]}" bash "$REFERENCE_DIR/ffmpeg-reference.sh" "$MEDIA" "$OUT" "$mode")
            ff_walls+=("$wall") ff_rss+=("$rss") ff_cpu+=("$cpu")
            rm -f "$OUT/ffmpeg.avi"
            if ((WITH_MELT)); then
                read -r wall rss cpu < <(measure "$OUT/melt.log" "${pin[@]}" bash "$REFERENCE_DIR/melt-reference.sh" "$MEDIA" "$OUT" "$mode")
                mt_walls+=("$wall") mt_rss+=("$rss") mt_cpu+=("$cpu")
                rm -f "$OUT/melt.avi"
            fi
            target=(--null)
            [[ $mode == avi ]] && target=(--avi "$OUT/ours.avi")
            log="$OUT/ours-$scene-$cores-$mode-$run.log"
            read -r wall rss cpu < <(measure "$log" "${pin[@]}" "$EXPORT" --project "$PROJECT" "${target[@]}")
            our_walls+=("$wall") our_rss+=("$rss") our_cpu+=("$cpu") our_logs+=("$wall $log")
            rm -f "$OUT/ours.avi"
        done
        ff=$(median "${ff_walls[@]}")
        ours=$(median "${our_walls[@]}")
        line=$(awk -v ff="$ff" -v ours="$ours" 'BEGIN { printf "ratio to ffmpeg %.2f", ff / ours }')
        if ((WITH_MELT)); then
            mt=$(median "${mt_walls[@]}")
            line+=$(awk -v mt="$mt" -v ours="$ours" 'BEGIN { printf ", to melt %.2f", mt / ours }')
        fi
        echo "$scene $cores $mode: $line"
        row ffmpeg "${ff_walls[*]}" "${ff_rss[*]}" "${ff_cpu[*]}"
        ((WITH_MELT)) && row melt "${mt_walls[*]}" "${mt_rss[*]}" "${mt_cpu[*]}"
        row ours "${our_walls[*]}" "${our_rss[*]}" "${our_cpu[*]}"
        median_log=$(printf '%s\n' "${our_logs[@]}" | sort -g | awk -v n="$RUNS" 'NR == int((n+1)/2) {print $2}')
        # Our own figures of the median run: the export alone (without
        # start-up) and the time per stage.
        awk '/^(fps|render_ms|readback_ms|audio_ms|convert_ms|write_ms)/ {printf "  %s %s", $1, $2} END {print ""}' "$median_log"
    done
  done
done
