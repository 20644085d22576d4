#!/bin/sh
# Line coverage of the fuzz corpora: builds the targets once more with
# clang's source-based coverage (in build-cov, or $TESK_COVERAGE_BUILD),
# replays each target's corpus and seeds from the fuzz build (fuzz/run.sh,
# fuzz/long_run.sh) without fuzzing, and reports per target the lines of the
# project's own sources linked into it that ran, then those of all targets
# together:
#
#   fuzz/coverage.sh
#
# Needs llvm-profdata and llvm-cov of the clang that builds (Debian: the llvm
# package of its version).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
fuzzbuild=${TESK_FUZZ_BUILD:-$root/build-fuzz}
build=${TESK_COVERAGE_BUILD:-$root/build-cov}
clang=${CXX_FUZZ:-clang++}
targets="reader options run partial partial_merge thresholds windows blocks scan_reader scan_options scan_run"

mkdir -p "$build"
CXX=$clang cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESK_PYTHON=OFF \
    -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "${TESK_COVERAGE_JOBS:-4}" --target $(for t in $targets; do printf 'fuzz_%s ' "$t"; done) \
    >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log"; exit 1; }

# Only the project's sources, not the system's headers nor the fuzz targets.
ignore='(/usr/|/fuzz/)'
objects=""
rm -rf "$build/profiles"
mkdir -p "$build/profiles"
for target in $targets; do
    binary=$build/fuzz/fuzz_$target
    objects="$objects -object=$binary"
    LLVM_PROFILE_FILE="$build/profiles/$target-%p.profraw" "$binary" -runs=0 -rss_limit_mb=4096 -timeout=60 \
        "$fuzzbuild/corpus/$target" "$fuzzbuild/seeds/$target" >"$build/replay-$target.log" 2>&1 || true
    llvm-profdata merge -sparse "$build/profiles/$target"-*.profraw -o "$build/profiles/$target.profdata"
    printf 'fuzz_%s: ' "$target"
    llvm-cov report "$binary" -instr-profile="$build/profiles/$target.profdata" -ignore-filename-regex="$ignore" |
        awk '/^TOTAL/ { printf "%d of %d lines (%s)\n", $8 - $9, $8, $10 }'
done
llvm-profdata merge -sparse "$build/profiles"/*.profdata -o "$build/profiles/all.profdata"
echo "all targets together, by file:"
# shellcheck disable=SC2086
llvm-cov report $objects -instr-profile="$build/profiles/all.profdata" -ignore-filename-regex="$ignore" |
    awk 'NR > 2 && $1 != "TOTAL" && NF >= 10 { printf "  %-40s %6d of %6d lines (%s)\n", $1, $8 - $9, $8, $10 }
         $1 == "TOTAL" { printf "  %-40s %6d of %6d lines (%s)\n", "TOTAL", $8 - $9, $8, $10 }'
