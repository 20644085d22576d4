#!/bin/sh
# examples/sweep.sh on a grid of 2 dimensions and 3 thresholds: one results file
# with a header and 6 lines of 14 columns, and a table that labels each line
# with its dimension and threshold in grid order.
# Arguments: the tesk program, the source directory.
set -eu
tesk=$1 source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-sweep-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

TESK=$tesk sh "$source/examples/sweep.sh" -m "1 2" -e "0.1 0.2 0.3" -o "$work/results.txt" \
  "$source/tests/data/packaging/wave.txt" >"$work/table.txt"

fail() { echo "$1"; echo "--- table:"; cat "$work/table.txt"; exit 1; }

header=$(printf '#RR\tDET\tDET/RR\tLAM\tLAM/DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2')
[ "$(head -n 1 "$work/results.txt")" = "$header" ] || fail "results file header wrong"
[ "$(wc -l <"$work/results.txt")" -eq 7 ] || fail "results file should hold a header and 6 lines"
awk -F '\t' 'NF != 14 { exit 1 }' "$work/results.txt" || fail "a results line without 14 columns"

[ "$(wc -l <"$work/table.txt")" -eq 7 ] || fail "table should hold a header and 6 lines"
set -- $(head -n 1 "$work/table.txt")
[ "$*" = "m e #RR DET DET/RR LAM LAM/DET L_max L L_entr DIV V_max TT V_entr T1 T2" ] || fail "table header wrong"
labels=$(awk 'NR > 1 { printf "%s/%s ", $1, $2 }' "$work/table.txt")
[ "$labels" = "1/0.1 1/0.2 1/0.3 2/0.1 2/0.2 2/0.3 " ] || fail "runs labelled $labels"
awk 'NR > 1 && NF != 16 { exit 1 }' "$work/table.txt" || fail "a table line without 16 columns"

# A results file that exists already is left alone.
before=$(cat "$work/results.txt")
if TESK=$tesk sh "$source/examples/sweep.sh" -o "$work/results.txt" "$source/tests/data/packaging/wave.txt" \
  >/dev/null 2>&1; then
  fail "sweep over an existing results file should fail"
fi
[ "$(cat "$work/results.txt")" = "$before" ] || fail "existing results file changed"
