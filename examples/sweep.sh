#!/bin/sh
# A parameter sweep: runs tesk once for every embedding dimension and threshold
# of a grid, silently, appending the RQA measures of each run to one results
# file, then prints that table with the dimension and threshold of each run in
# front of its line.
#
# usage: examples/sweep.sh [-m "dims"] [-e "thresholds"] [-t delay] [-w window]
#                          [-o results-file] data-file
#   -m  embedding dimensions, default "1 2 3"
#   -e  thresholds, default "0.05 0.1 0.2 0.4"
#   -t  embedding delay, default 1
#   -w  Theiler window, default 1
#   -o  results file to create, default sweep_results.txt (must not exist yet:
#       tesk appends, and a table mixed with older runs could not be labelled)
# The program is $TESK if set, else the build tree's build/tesk, else tesk on
# the PATH.
#
# example: examples/sweep.sh -m "2 3" -e "0.05 0.1" examples/logistic.txt
set -eu

dims="1 2 3"
thresholds="0.05 0.1 0.2 0.4"
delay=1
window=1
results=sweep_results.txt
while getopts m:e:t:w:o: option; do
  case $option in
    m) dims=$OPTARG ;;
    e) thresholds=$OPTARG ;;
    t) delay=$OPTARG ;;
    w) window=$OPTARG ;;
    o) results=$OPTARG ;;
    *) sed -n '7,16s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ]; then
  sed -n '7,16s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
data=$1

if [ -z "${TESK:-}" ]; then
  TESK=$(dirname "$0")/../build/tesk
  [ -x "$TESK" ] || TESK=tesk
fi
if [ -e "$results" ]; then
  echo "sweep.sh: $results exists already; remove it or name another file with -o" >&2
  exit 1
fi

# One run per grid point; the order of the loops is the order of the lines.
grid=$(mktemp "${TMPDIR:-/tmp}/tesk-sweep.XXXXXX")
trap 'rm -f "$grid"' EXIT
for m in $dims; do
  for e in $thresholds; do
    "$TESK" -s -i "$data" -m "$m" -t "$delay" -e "$e" -w "$window" -o "$results"
    printf '%s\t%s\n' "$m" "$e" >>"$grid"
  done
done

# The results file is tab-delimited: a header, then one line per run.
{ printf 'm\te\n'; cat "$grid"; } | paste - "$results" |
  awk -F '\t' '
    { for (i = 1; i <= NF; i++) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } }
    NF > fields { fields = NF }
    END {
      for (r = 1; r <= NR; r++) {
        line = ""
        for (i = 1; i <= fields; i++) line = line sprintf("%-" width[i] "s", cell[r, i]) (i < fields ? "  " : "")
        sub(/ +$/, "", line)
        print line
      }
    }'
