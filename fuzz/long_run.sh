#!/bin/sh
# One long run of every fuzz target, each in turn over several cores with
# libFuzzer's -fork, after fuzz/run.sh has built the targets and their seeds:
#
#   fuzz/long_run.sh [seconds per target, default 100] [cores, default 6]
#
# TESK_FUZZ_TARGETS names the targets to run (default all, without fuzz_).
# Each target starts from its corpus (<build>/corpus/<target>, which it
# extends) and its seeds; its log is <build>/long-<target>.log. Prints per
# target the executions, the coverage counters and the crashes, timeouts and
# out-of-memory inputs of libFuzzer's last status line. Exits with 1 when a
# target found a crash (the inputs are left in <build>/artifacts/<target>/).
set -eu

seconds=${1:-100}
cores=${2:-6}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESK_FUZZ_BUILD:-$root/build-fuzz}
targets=${TESK_FUZZ_TARGETS:-reader options run partial partial_merge thresholds windows blocks scan_reader scan_options scan_run}

status=0
for target in $targets; do
    corpus=$build/corpus/$target
    artifacts=$build/artifacts/$target
    log=$build/long-$target.log
    mkdir -p "$corpus" "$artifacts"
    if ! "$build/fuzz/fuzz_$target" -fork="$cores" -ignore_crashes=1 -max_total_time="$seconds" -max_len=4096 \
        -timeout=30 -rss_limit_mb=4096 -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
        status=1
    fi
    last=$(grep -E '^#[0-9]+:' "$log" | tail -n 1)
    echo "fuzz_$target: ${last:-no status line}"
    if ls "$artifacts"/crash-* >/dev/null 2>&1; then
        status=1
        echo "fuzz_$target found crashes:"
        ls -1 "$artifacts"/crash-*
    fi
done
exit $status
