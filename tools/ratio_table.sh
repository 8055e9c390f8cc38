#!/usr/bin/env bash
# Prints the speed ratios (our time / the peer's time) of the whole program and
# the engine benchmarks, one line each, from one run on this machine:
#
#   tools/ratio_table.sh [BUILD_DIR] [REPETITIONS]
#
# BUILD_DIR (default build/) is a configured and built tree with the program
# and the benchmarks (tools/setup); it may be a build of an older checkout, so
# that the same table can be made before and after a change. REPETITIONS
# (default 5) is how often each benchmark pair runs; the medians are compared.
# The whole-program pairs come from tools/whole_program_bench.py of this
# checkout, run on BUILD_DIR's program. A benchmark that is missing or fails
# gives "n/a" on its lines and the table goes on.
#
# Times are wall-clock. On a busy machine RATIO_CLOCK=cpu compares the
# in-process benchmarks by their processor time instead (the whole program
# and start-up are always wall-clock: they time other processes).
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "no build directory ${1:-}" >&2; exit 2; }
reps=${2:-5}
clock=${RATIO_CLOCK:-real}
bench=$build/bench
out=$(mktemp -d /tmp/zn-ratio-table-XXXXXX)
trap 'rm -rf "$out"' EXIT

source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null)
commit=$(git -C "${source_dir:-/nonexistent}" rev-parse --short HEAD 2>/dev/null || echo unknown)
echo "build $build (source ${source_dir:-unknown}, commit $commit)"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load average at start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo "clock: $clock time for the in-process benchmarks; medians of $reps"
printf '%-48s %12s %12s %7s  %s\n' "comparison" "ours" "theirs" "ratio" "goal"

# Runs one benchmark program once (JSON into $out/NAME.json); the pairs read
# from it afterwards.
run_bench() {  # name filter [extra args...]
    local name=$1 filter=$2
    shift 2
    if [ ! -x "$bench/$name" ]; then
        echo "  ($name is not built in $bench)" >&2
        return 1
    fi
    timeout 1800 env ${BENCH_ENV:-} "$bench/$name" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
        --benchmark_format=json "$@" >"$out/$name.json" 2>"$out/$name.err" ||
        { echo "  ($name failed: $(tail -n 3 "$out/$name.err" | tr '\n' ' '))" >&2; return 1; }
}

# One line: the median real time of the first benchmark whose name matches
# OURS over that of THEIRS, from NAME's JSON.
pair() {  # label json ours-regex theirs-regex goal [clock]
    python3 - "$1" "$2" "$3" "$4" "$5" "${6:-$clock}" <<'EOF'
import json, re, statistics, sys
label, path, ours_re, theirs_re, goal, clock = sys.argv[1:7]
field = "cpu_time" if clock == "cpu" else "real_time"
def median_ms(runs, pattern):
    times = {}
    medians = {}
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    for r in runs:
        name = r.get("run_name", r.get("name", ""))
        if not re.search(pattern, name) or r.get("error_occurred"):
            continue
        t = r[field] * unit.get(r.get("time_unit", "ns"), 1e-6)
        if r.get("run_type") == "aggregate":
            if r.get("aggregate_name") == "median":
                medians.setdefault(name, t)
        else:
            times.setdefault(name, []).append(t)
    for name in list(medians) + list(times):
        return medians[name] if name in medians else statistics.median(times[name])
    return None
try:
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    a, b = median_ms(runs, ours_re), median_ms(runs, theirs_re)
except Exception:
    a = b = None
if a is None or b is None or b <= 0:
    print(f"{label:<48} {'n/a':>12} {'n/a':>12} {'n/a':>7}  {goal}")
else:
    print(f"{label:<48} {a:>9.3f} ms {b:>9.3f} ms {a / b:>7.2f}  {goal}")
EOF
}

na() {  # label goal
    printf '%-48s %12s %12s %7s  %s\n' "$1" n/a n/a n/a "$2"
}

# The whole program beside gdal_rasterize + gdal_translate.
wp=$out/whole_program.txt
timeout 3600 python3 "$here/tools/whole_program_bench.py" --build "$build" --runs "$reps" >"$wp" 2>"$out/wp.err" ||
    echo "  (whole_program_bench.py failed: $(tail -n 3 "$out/wp.err" | tr '\n' ' '))" >&2
for case in "polygons 100000" "points 1000000"; do
    label="whole program, ${case/ /, } (vs GDAL)"
    line=$(grep "^$case " "$wp" 2>/dev/null)
    if [ -n "$line" ]; then
        # case count ours theirs ratio (ratio min .. max)
        read -r _ _ ours theirs ratio _ <<<"$line"
        printf '%-48s %10s s %10s s %7s  %s\n' "$label" "$ours" "$theirs" "$ratio" "<= 0.5"
    else
        na "$label" "<= 0.5"
    fi
done

# The two programs' starts are interleaved, so that a change of the machine's
# load while they run falls on both alike.
if run_bench startup_bench 'ProgramToFirstPaint|BareQtToFirstPaint' --benchmark_enable_random_interleaving=true; then
    pair "start-up to first paint (vs bare Qt window)" "$out/startup_bench.json" ProgramToFirstPaint \
        BareQtToFirstPaint "<= 2" real
else
    na "start-up to first paint (vs bare Qt window)" "<= 2"
fi

if run_bench jpeg_bench 'DrawScaled500|ReadBitmap'; then
    j=$out/jpeg_bench.json
    pair "JPEG 4000x4000 to 500x500 (vs libjpeg 1/8)" "$j" DrawScaled500_Ours DrawScaled500_Peer "<= 0.8"
    pair "JPEG whole decode (vs libjpeg row loop)" "$j" ReadBitmap_Ours ReadBitmap_PeerLoop "<= 1.5"
    pair "JPEG whole decode (vs libjpeg, new picture)" "$j" ReadBitmap_Ours ReadBitmap_PeerIntoNewPicture "-"
else
    na "JPEG 4000x4000 to 500x500 (vs libjpeg 1/8)" "<= 0.8"
    na "JPEG whole decode (vs libjpeg row loop)" "<= 1.5"
    na "JPEG whole decode (vs libjpeg, new picture)" "-"
fi

if run_bench raster_layer_bench 'JpegLayerCold|GdalJpegFullView'; then
    pair "JPEG layer cold 8000x6000 (vs GDAL)" "$out/raster_layer_bench.json" JpegLayerCold GdalJpegFullView \
        "<= 1.0"
else
    na "JPEG layer cold 8000x6000 (vs GDAL)" "<= 1.0"
fi

if run_bench crs_utm_bench 'UtmInverse'; then
    pair "UTM inverse, 1,000,000 points (vs PROJ)" "$out/crs_utm_bench.json" ZarnipUtmInverse ProjUtmInverse "<= 0.8"
else
    na "UTM inverse, 1,000,000 points (vs PROJ)" "<= 0.8"
fi

# The allocator's thresholds held fixed, as the benchmark itself does now:
# else libxml2's time depends on what ran before it in the same process.
if BENCH_ENV="GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432" \
    run_bench map_server_bench 'ServiceInfo'; then
    pair "service information, 2,000 layers (vs libxml2)" "$out/map_server_bench.json" '^ParseServiceInfo' \
        '^LibXml2ServiceInfo$' "<= 1.0"
    pair "  the same, libxml2 filling the same table" "$out/map_server_bench.json" '^ParseServiceInfo' \
        '^LibXml2ServiceInfoTable$' "-"
else
    na "service information, 2,000 layers (vs libxml2)" "<= 1.0"
    na "  the same, libxml2 filling the same table" "-"
fi

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
