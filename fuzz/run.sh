#!/bin/sh
# Builds the fuzz targets with clang and runs each for a bounded time, side
# by side on the cores (TESK_FUZZ_JOBS at most at once, default every core).
#
#   fuzz/run.sh [seconds per target, default 60]
#
# TESK_FUZZ_SEED fixes libFuzzer's random seed (0, the default, draws one), so
# that a run can be repeated input for input.
# The build directory is build-fuzz in the source tree (or $TESK_FUZZ_BUILD).
# The seed corpus is made there from the fixtures of tests/data; inputs the
# fuzzer finds interesting are kept in <build>/corpus/<target> for the next
# run. Exits with 1 when a target found a crash; the input that caused it is
# left in <build>/artifacts/<target>/ and named on the console.
set -eu

seconds=${1:-60}
seed=${TESK_FUZZ_SEED:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESK_FUZZ_BUILD:-$root/build-fuzz}
clang=${CXX_FUZZ:-clang++}

mkdir -p "$build"
CXX=$clang cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
targets="reader options run partial partial_merge thresholds windows blocks scan_reader scan_options scan_run"
cmake --build "$build" -j "$(nproc)" --target fuzz_partial_seeds $(for t in $targets; do printf 'fuzz_%s ' "$t"; done) >"$build/fuzz-build.log" 2>&1 ||
    { tail -n 40 "$build/fuzz-build.log"; exit 1; }

# Seeds: every small fixture, behind the settings bytes each target reads
# first (see the comments at the top of reader_fuzz.cpp and run_fuzz.cpp).
seeds=$build/seeds
rm -rf "$seeds"
for target in $targets; do mkdir -p "$seeds/$target"; done
n=0
for fixture in $(find "$root/tests/data" -type f -size -4k | sort); do
    n=$((n + 1))
    printf '\000\000' | cat - "$fixture" >"$seeds/reader/$n-tab"
    printf '\001\201' | cat - "$fixture" >"$seeds/reader/$n-comma-two-files"
    # silent RP, e = 0.5, l = v = 2
    printf '\200\020\000\020\001\000' | cat - "$fixture" >"$seeds/run/$n-rp"
    # point, histogram and results files, m = 3, t = 2
    printf '\124\020\022\020\001\000' | cat - "$fixture" >"$seeds/run/$n-files"
    # cross recurrence plot into a results table that existed, maximum norm,
    # run again on worker threads
    printf '\301\021\000\020\301\200' | cat - "$fixture" >"$seeds/run/$n-crp"
    # distance plot as a TIFF image
    printf '\214\100\000\020\001\000' | cat - "$fixture" >"$seeds/run/$n-distance-tif"
    # tesk-scan's reader: detected delimiter and header, all columns; then a
    # given comma with a header and columns 2 and 1 picked
    printf '\000\000' | cat - "$fixture" >"$seeds/scan_reader/$n-detected"
    printf '\007\213' | cat - "$fixture" >"$seeds/scan_reader/$n-picked"
    # tesk-scan end to end: a threshold list into a CSV table, and a rate
    # with windows and a picture (see scan_run_fuzz.cpp)
    printf '\003x.txt\000-e\0000.1,0.5\000' | cat - "$fixture" >"$seeds/scan_run/$n-thresholds"
    printf '\011x.txt\000-r\0000.1\000--window\00020\000-o\000t.json\000--png\000p.png\000' | cat - "$fixture" >"$seeds/scan_run/$n-windows"
    printf '\002x.txt\000--suggest-embedding\000' | cat - "$fixture" >"$seeds/scan_run/$n-suggest"
    printf '\007x.txt\000-m\000auto\000-t\000auto\000-e\0000.5\000' | cat - "$fixture" >"$seeds/scan_run/$n-auto"
    printf '\004x.txt\000--correlation-dimension\000-m\0001:3\000' | cat - "$fixture" >"$seeds/scan_run/$n-dimension"
done
# tesk-scan's other tables and pictures, on a periodic series and a second one.
wave=$(awk 'BEGIN { for (k = 0; k < 28; ++k) printf "%.2f\n", sin(k / 2) }')
scan_seed() {
    name=$1
    shift
    words=$#
    { printf "\\$(printf '%03o' "$words")"; for word in "$@"; do printf '%s\000' "$word"; done; printf '%s\n' "$wave"; printf '\000'; printf '%s\n' "$wave" | sort; } \
        >"$seeds/scan_run/$name"
}
scan_seed picture x.txt -e 0.3 --png p.png
scan_seed distances x.txt --png p.png --distances -n min
scan_seed surrogates x.txt -e 0.3,0.5 --surrogates shuffle --surrogate-count 9 --surrogate-table s.txt -o t.csv
scan_seed correlation x.txt --correlation-sum -f json
scan_seed cross x.txt --cross y.txt -e 0.5 -n max -m 1:3
scan_seed joint x.txt --joint y.txt -r 0.1 --window 10 --step 5
scan_seed network x.txt -e 0.4 --network --nodes n.txt
scan_seed embedding x.txt --suggest-embedding --max-delay 10 --max-dimension 4
scan_seed ami x.txt --ami --max-delay 10
scan_seed fnn x.txt --fnn --max-dimension 4 -n max
scan_seed dimension x.txt --correlation-dimension -m 1:3
scan_seed automatic x.txt -m auto -t auto -e 0.3
# Series behind the settings bytes of fuzzed_series.h: byte-coded values of
# an RP under the Euclidean norm at m = 2, e = 0.5; a JRP under the maximum
# norm with m = 3, t = 2; raw floats of the fixtures' bytes.
for target in thresholds windows blocks; do
    printf '\000\001\000\001\002\003\001\002\003\020\021\001\002\003\377\001' >"$seeds/$target/periodic"
    printf '\006\026\042\000\010\020\030\040\030\020\010\000\370\360\350\360\370\000\010' >"$seeds/$target/joint"
    printf '\300\001\140\000\000\200\077\000\000\000\100\000\000\200\077\000\000\000\000\000\000\000\100' >"$seeds/$target/raw"
done
printf '\000\001\000\001\002\003\001\002\003\020\021\001\002\003\001\002\003\001' >"$seeds/partial_merge/series"
# Command lines of the tests, their words separated by zero bytes.
printf -- '-i\000x.txt\000-m\0003\000-t\0002\000-e\0000.5\000-w\000-1' >"$seeds/options/embedding"
printf -- '-ix.txt\000-jy.txt\000-J\000-nmaximum\000-fTIFF\000-r\000none\000-sc' >"$seeds/options/attached"
printf -- '-i\000x.txt\000-e\000 +1e50x\000-m\000 -99999999999\000-l\0002147483648' >"$seeds/options/numbers"
printf -- '-x\000-i' >"$seeds/options/rejected"
printf -- '-V\000-h\000-?\000bare' >"$seeds/options/endings"
printf -- 'x.txt\000-m\0001:3\000-e\0000.05,0.1\000-w\0000\000--lmin\0002,3' >"$seeds/scan_options/lists"
printf -- 'x.csv\000-c\000a,2\000--cross\000y.csv\000-r\0000.05\000--window\000100\000--step\00050\000-f\000json' >"$seeds/scan_options/windows"
printf -- '-\000-n\000OP\000--png\000p.png\000--size\00010\000--progress\000-j\0002' >"$seeds/scan_options/picture"
printf -- 'x.txt\000-e\0000\000--bogus\000--help' >"$seeds/scan_options/refused"

# Partial sweep blobs as the library writes them (see partial_seeds.cpp).
"$build/fuzz/fuzz_partial_seeds" "$seeds/partial" "$seeds/partial_merge"

# The targets run side by side, at most one per core, so that the whole run
# takes about seconds times the number of targets over the cores, not their
# sum. Each writes its log; the reports follow in target order.
fuzz_one() {
    target=$1
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target
    log=$build/fuzz-$target.log
    mkdir -p "$corpus" "$artifacts"
    if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -seed="$seed" -max_len=4096 -timeout=30 -rss_limit_mb=4096 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "$seeds/$target" >"$log" 2>&1; then
        echo 0 >"$build/status-$target"
    else
        echo 1 >"$build/status-$target"
    fi
}
jobs=${TESK_FUZZ_JOBS:-$(nproc)}
running=0
for target in $targets; do
    rm -f "$build/status-$target"
    fuzz_one "$target" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

status=0
for target in $targets; do
    log=$build/fuzz-$target.log
    artifacts=$build/artifacts/$target
    echo "fuzz_$target: $seconds s, seeds from $n fixtures"
    if [ "$(cat "$build/status-$target" 2>/dev/null)" = 0 ]; then
        grep -E '^Done [0-9]+ runs|stat::slowest_unit_time_sec|stat::peak_rss_mb' "$log" || true
        for slow in "$artifacts"/slow-unit-*; do
            if [ -e "$slow" ]; then echo "slow input (10 s or more, not a failure): $slow"; fi
        done
    else
        status=1
        tail -n 60 "$log"
        echo "fuzz_$target FAILED; inputs that crash it:"
        ls -1 "$artifacts"/* 2>/dev/null || true
    fi
done
exit $status
