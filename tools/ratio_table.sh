#!/usr/bin/env bash
# Prints the speed ratios (our time / the peer's time) of the whole program and
# the engine benchmarks, one line each, from one run on this machine:
#
#   tools/ratio_table.sh [BUILD_DIR] [PAIRS]
#
# BUILD_DIR (default build/) is a configured and built tree with the program
# and the benchmarks (tools/setup); it may be a build of an older checkout, so
# that the same table can be made before and after a change. PAIRS (default
# 15) is how many times each side of a comparison runs: the two sides take
# turns (a run of ours, a run of theirs, ...), each run of ours is divided by
# the run of theirs beside it, and a line gives the median of both sides'
# times, the median of those pair ratios and their range (lowest..highest),
# so that a change of the machine's load falls on both sides alike and the
# spread shows how far one figure can be trusted. The whole-program pairs
# come from tools/whole_program_bench.py of this checkout, run on BUILD_DIR's
# program. A benchmark that is missing or fails gives "n/a" on its lines and
# the table goes on.
#
# Times are wall-clock. On a busy machine RATIO_CLOCK=cpu compares the
# in-process benchmarks by their processor time instead (the whole program
# and start-up are always wall-clock: they time other processes).
#
# RATIO_ROWS names the groups of lines to make (default all of them): whole
# start-up identify edit script append jpeg sid utm service. RATIO_WHOLE_CASES
# gives the whole program's cases (default all four), as
# tools/whole_program_bench.py --cases takes them, e.g.
# "polygons:100000,points:1000000".
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || { echo "no build directory ${1:-}" >&2; exit 2; }
reps=${2:-15}
clock=${RATIO_CLOCK:-real}
rows=${RATIO_ROWS:-whole start-up identify edit script append jpeg sid utm service}
wanted() { [[ " $rows " == *" $1 "* ]]; }
bench=$build/bench
out=$(mktemp -d /tmp/zn-ratio-table-XXXXXX)
trap 'rm -rf "$out"' EXIT

source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" 2>/dev/null)
commit=$(git -C "${source_dir:-/nonexistent}" rev-parse --short HEAD 2>/dev/null || echo unknown)
echo "build $build (source ${source_dir:-unknown}, commit $commit)"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), load average at start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo "clock: $clock time for the in-process benchmarks; $reps alternating pairs per line, medians and the range of the pair ratios"
printf '%-48s %12s %12s %7s %13s  %s\n' "comparison" "ours" "theirs" "ratio" "range" "goal"

# Runs one benchmark program once (JSON into $out/NAME.json); the pairs read
# from it afterwards.
run_bench() {  # name filter [extra args...]
    local name=$1 filter=$2
    shift 2
    if [ ! -x "$bench/$name" ]; then
        echo "  ($name is not built in $bench)" >&2
        return 1
    fi
    timeout 3600 env ${BENCH_ENV:-} "$bench/$name" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
        --benchmark_enable_random_interleaving=true --benchmark_format=json "$@" >"$out/$name.json" \
        2>"$out/$name.err" ||
        { echo "  ($name failed: $(tail -n 3 "$out/$name.err" | tr '\n' ' '))" >&2; return 1; }
}

# One line: the median times of the first benchmarks whose names match OURS
# and THEIRS in NAME's JSON, and the median and range of the ratios of their
# runs taken in turn (run k of ours over run k of theirs).
pair() {  # label json ours-regex theirs-regex goal [clock] [unit shown for ms]
    python3 - "$1" "$2" "$3" "$4" "$5" "${6:-$clock}" "${7:-ms}" <<'EOF'
import json, re, statistics, sys
label, path, ours_re, theirs_re, goal, clock, shown = sys.argv[1:8]
field = "cpu_time" if clock == "cpu" else "real_time"
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
def runs_ms(runs, pattern):
    """The times of the first matching benchmark's runs, in the order they ran."""
    chosen, times = None, []
    for r in runs:
        name = r.get("run_name", r.get("name", ""))
        if r.get("run_type") == "aggregate" or r.get("error_occurred") or not re.search(pattern, name):
            continue
        if chosen is None:
            chosen = name
        if name == chosen:
            times.append(r[field] * unit.get(r.get("time_unit", "ns"), 1e-6))
    return times
try:
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    a, b = runs_ms(runs, ours_re), runs_ms(runs, theirs_re)
    ratios = [x / y for x, y in zip(a, b) if y > 0]
except Exception:
    a = b = ratios = []
if not a or not b or not ratios:
    print(f"{label:<48} {'n/a':>12} {'n/a':>12} {'n/a':>7} {'':>13}  {goal}")
else:
    spread = f"{min(ratios):.2f}..{max(ratios):.2f}"
    print(f"{label:<48} {statistics.median(a):>9.3f} {shown:<2} {statistics.median(b):>9.3f} {shown:<2} "
          f"{statistics.median(ratios):>7.2f} {spread:>13}  {goal}")
EOF
}

na() {  # label goal
    printf '%-48s %12s %12s %7s %13s  %s\n' "$1" n/a n/a n/a "" "$2"
}

# The whole program beside gdal_rasterize + gdal_translate: polygons at three
# sizes (how the gap grows) and a million points.
wp=$out/whole_program.txt
if wanted whole; then
whole_cases=${RATIO_WHOLE_CASES:-polygons:10000,polygons:100000,polygons:1000000,points:1000000}
timeout 7200 python3 "$here/tools/whole_program_bench.py" --build "$build" --runs "$reps" \
    --cases "$whole_cases" >"$wp" 2>"$out/wp.err" ||
    echo "  (whole_program_bench.py failed: $(tail -n 3 "$out/wp.err" | tr '\n' ' '))" >&2
for case in ${whole_cases//,/ }; do
    case=${case/:/ }
    label="whole program, ${case/ /, } (vs GDAL)"
    goal="<= 0.27"
    if [ "$case" = "polygons 10000" ] || [ "$case" = "polygons 1000000" ]; then goal="-"; fi
    line=$(grep "^$case " "$wp" 2>/dev/null)
    if [ -n "$line" ]; then
        # case count ours theirs ratio (ratio min X max Y)
        read -r _ _ ours theirs ratio _ _ lo _ hi <<<"$line"
        printf '%-48s %10s s %10s s %7s %13s  %s\n' "$label" "$ours" "$theirs" "$ratio" "$lo..${hi%)}" "$goal"
    else
        na "$label" "$goal"
    fi
done
fi

# The two programs' starts are interleaved, so that a change of the machine's
# load while they run falls on both alike. The floor draws a line of text (it
# sets up fonts as the program must); the bare window without text is the
# older, lower floor.
if wanted start-up; then
if run_bench startup_bench 'ProgramToFirstPaint|TextQtToFirstPaint|BareQtToFirstPaint'; then
    j=$out/startup_bench.json
    pair "start-up to first paint (vs Qt window with text)" "$j" ProgramToFirstPaint TextQtToFirstPaint \
        "<= 1.25" real
    pair "  the same, vs a bare Qt window (no text)" "$j" ProgramToFirstPaint BareQtToFirstPaint "-" real
else
    na "start-up to first paint (vs Qt window with text)" "<= 1.25"
    na "  the same, vs a bare Qt window (no text)" "-"
fi
fi

# An identify tap through the spatial index, 1,000 taps, beside shapelib's
# .sbn search and shape reads, at three sizes: the ratio should not grow.
if wanted identify; then
if run_bench map_hit_bench 'TapThroughIndex|TapShapelib'; then
    for n in 10000 100000 1000000; do
        pair "identify tap, $n points (vs shapelib)" "$out/map_hit_bench.json" \
            "TapThroughIndex/$n/" "TapShapelib/$n/" "<= 1.0"
    done
else
    for n in 10000 100000 1000000; do na "identify tap, $n points (vs shapelib)" "<= 1.0"; done
fi
# The first tap on a layer just opened, and the first after one write to a
# file whose points are held, beside shapelib opening its .sbn and .shp and
# answering its first tap.
if run_bench map_hit_bench 'FirstTap'; then
    for n in 1000000 4000000; do
        pair "open + first tap, $n points (vs shapelib)" "$out/map_hit_bench.json" \
            "FirstTapAfterOpen/$n/" "FirstTapShapelibOpen/$n/" "<= 1.0"
        pair "first tap after a write, $n points (vs shapelib)" "$out/map_hit_bench.json" \
            "FirstTapAfterWrite/$n/" "FirstTapShapelibOpen/$n/" "<= 1.0"
    done
else
    for n in 1000000 4000000; do
        na "open + first tap, $n points (vs shapelib)" "<= 1.0"
        na "first tap after a write, $n points (vs shapelib)" "<= 1.0"
    done
fi
fi

# Taps where the layer has no usable index: in edit mode (after captures,
# moves and deletes) and on a copy without its .sbn, beside shapelib's tap
# through the .sbn. The Identify sheet opened on a 4,000,000-point layer
# beside the same on 10,000 points. The longest time the progress window
# waits for an answer while a 4,000,000-point index is rebuilt, beside its
# budget. The peak memory of a process that opens a layer and makes the
# points held for its taps, beside one that opens the files with shapelib
# and taps through the .sbn (megabytes, the benchmark's manual time).
if wanted edit; then
if run_bench map_hit_bench 'TapInEditMode|TapWithoutIndex|TapShapelib/(1000000|4000000)/|RebuildLongestWait|AnswerBudget|PeakRss'; then
    j=$out/map_hit_bench.json
    for n in 1000000 4000000; do
        pair "tap in edit mode, $n points (vs shapelib .sbn)" "$j" "TapInEditMode/$n/" "TapShapelib/$n/" "<= 1.0"
        pair "tap without .sbn, $n points (vs shapelib .sbn)" "$j" "TapWithoutIndex/$n/" "TapShapelib/$n/" "<= 1.0"
    done
    pair "longest wait, 4000000-point index rebuild (vs 100 ms)" "$j" "RebuildLongestWait/4000000/" \
        "AnswerBudget" "< 1.0" real
    for n in 1000000 4000000; do
        pair "peak RSS making the points, $n (vs shapelib)" "$j" "GridPeakRss/$n/" \
            "ShapelibPeakRss/$n/" "<= 1.5" real MB
    done
else
    for n in 1000000 4000000; do
        na "tap in edit mode, $n points (vs shapelib .sbn)" "<= 1.0"
        na "tap without .sbn, $n points (vs shapelib .sbn)" "<= 1.0"
    done
    na "longest wait, 4000000-point index rebuild (vs 100 ms)" "< 1.0"
    for n in 1000000 4000000; do na "peak RSS making the points, $n (vs shapelib)" "<= 1.5"; done
fi
if run_bench feature_sheet_bench 'OpenSheetOnPoints'; then
    pair "Feature Properties, 4000000 points (vs 10,000)" "$out/feature_sheet_bench.json" \
        "OpenSheetOnPoints/4000000" "OpenSheetOnPoints/10000" "-"
else
    na "Feature Properties, 4000000 points (vs 10,000)" "-"
fi
fi

# Walking 100,000 records from scripts (a Do Until rs.EOF loop reading two
# fields, rs.Find walked to the end, the loop in JScript) beside the same
# walk in C++.
if wanted script; then
if run_bench script_recordset_bench '^BM_(Walk|Find)(Cpp|VBScript|JScript)$'; then
    j=$out/script_recordset_bench.json
    pair "script walk, VBScript (vs the C++ walk)" "$j" 'WalkVBScript$' 'WalkCpp$' "<= 6"
    pair "script walk, rs.Find (vs the C++ search)" "$j" 'FindVBScript$' 'FindCpp$' "<= 6"
    pair "script walk, JScript (vs the C++ walk)" "$j" 'WalkJScript$' 'WalkCpp$' "<= 7.5"
else
    na "script walk, VBScript (vs the C++ walk)" "<= 6"
    na "script walk, rs.Find (vs the C++ search)" "<= 6"
    na "script walk, JScript (vs the C++ walk)" "<= 7.5"
fi
fi

# Appending points with their rows to a new shapefile, at three sizes.
if wanted append; then
if run_bench shape_bench 'Append_'; then
    for n in 10000 100000 1000000; do
        pair "append, $n points (vs shapelib)" "$out/shape_bench.json" \
            "Append_Zarnip/$n\$" "Append_Shapelib/$n\$" "<= 0.6"
    done
else
    for n in 10000 100000 1000000; do na "append, $n points (vs shapelib)" "<= 0.6"; done
fi
fi

if wanted jpeg; then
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

if wanted jpeg; then
if run_bench raster_layer_bench 'JpegLayerCold|GdalJpegFullView'; then
    pair "JPEG layer cold 8000x6000 (vs GDAL)" "$out/raster_layer_bench.json" JpegLayerCold GdalJpegFullView \
        "<= 0.85"
else
    na "JPEG layer cold 8000x6000 (vs GDAL)" "<= 0.85"
fi
fi
fi

# MrSID views on the handheld's screen: a file that declares 2^30 x 2^30
# pixels at one level, its top-left corner 2^20 pixels on a side (a reduced
# view of the cache's 480 x 640 pixels) and its whole, beside a 1:1 view of
# the sample chart (240 x 320 pixels). The peer is the same layer on a real
# file: what a view costs should follow the pixels it shows, not the size the
# file declares. The same for a crafted file of 7.5 MB whose tiles of
# 4096 x 4096, each its own, code every place (its whole view beside the
# chart's whole view, which shows about as many pixels).
if wanted sid; then
if run_bench sid_bench 'SidLayer(HugeCorner|HugeWhole|ChartMiddle|ChartWhole|CraftedTilesWhole)'; then
    j=$out/sid_bench.json
    pair "MrSID 2^30 declared, corner view (vs chart 1:1)" "$j" SidLayerHugeCorner SidLayerChartMiddle "-"
    pair "MrSID 2^30 declared, whole view (vs chart 1:1)" "$j" SidLayerHugeWhole SidLayerChartMiddle "<= 10"
    pair "MrSID crafted coded tiles, whole view (vs chart whole)" "$j" SidLayerCraftedTilesWhole SidLayerChartWhole \
        "<= 40"
else
    na "MrSID 2^30 declared, corner view (vs chart 1:1)" "-"
    na "MrSID 2^30 declared, whole view (vs chart 1:1)" "<= 10"
    na "MrSID crafted coded tiles, whole view (vs chart whole)" "<= 40"
fi
fi

if wanted utm; then
if run_bench crs_utm_bench 'UtmInverse'; then
    pair "UTM inverse, 1,000,000 points (vs PROJ)" "$out/crs_utm_bench.json" ZarnipUtmInverse ProjUtmInverse "<= 0.8"
else
    na "UTM inverse, 1,000,000 points (vs PROJ)" "<= 0.8"
fi
fi

# The allocator's thresholds held fixed, as the benchmark itself does now:
# else libxml2's time depends on what ran before it in the same process.
if wanted service; then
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
fi

echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
