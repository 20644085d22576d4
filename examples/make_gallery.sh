#!/bin/sh
# Regenerates the gallery: runs tesk and tesk-scan on the bundled series, converts the TIFF
# recurrence plots it writes to PNG (examples/gallery/*.png) and writes
# examples/README.md with each command, its console report and its image.
#
# usage: examples/make_gallery.sh
# The program is $TESK if set, else the build tree's build/tesk, else tesk on
# the PATH. Needs ImageMagick's convert (Debian package imagemagick).
set -eu

examples=$(cd "$(dirname "$0")" && pwd)
if [ -z "${TESK:-}" ]; then
  TESK=$examples/../build/tesk
  [ -x "$TESK" ] || TESK=$(command -v tesk || true)
fi
[ -n "$TESK" ] && [ -x "$TESK" ] || { echo "make_gallery.sh: no tesk program; build it or set TESK" >&2; exit 1; }
TESK=$(cd "$(dirname "$TESK")" && pwd)/$(basename "$TESK")
# The windowed run uses the library's example program, built beside tesk.
WINDOWS=${EXAMPLE_WINDOWS:-$(dirname "$TESK")/examples/example_windows}
[ -x "$WINDOWS" ] || { echo "make_gallery.sh: no example_windows program; build it or set EXAMPLE_WINDOWS" >&2; exit 1; }
# The companion command draws two more, built beside tesk as well.
SCAN=${TESK_SCAN:-$(dirname "$TESK")/tesk-scan}
[ -x "$SCAN" ] || { echo "make_gallery.sh: no tesk-scan program; build it or set TESK_SCAN" >&2; exit 1; }
command -v convert >/dev/null 2>&1 ||
  { echo "make_gallery.sh: convert not found (Debian package imagemagick)" >&2; exit 1; }

# The commands run in a scratch directory in which examples/ is the bundled
# series and tesk is the program, so that each runs exactly as shown.
work=$(mktemp -d "${TMPDIR:-/tmp}/tesk-gallery.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$TESK" "$work/bin/tesk"
ln -s "$WINDOWS" "$work/bin/example_windows"
ln -s "$SCAN" "$work/bin/tesk-scan"
ln -s "$examples" "$work/examples"
mkdir -p "$examples/gallery"
readme=$work/README.md
esc=$(printf '\033')

# run NAME COMMANDS...: runs the shell commands, the last of which writes
# NAME.tif, adds them and the console report of the last to the README, and
# converts the image to gallery/NAME.png.
run() {
  name=$1
  shift
  {
    echo '```'
    for command in "$@"; do printf '%s\n' "$command"; done
    echo '```'
    echo
    echo 'Console report (standard output; the progress bar on standard error is left out):'
    echo
    echo '```'
  } >>"$readme"
  for command in "$@"; do
    (cd "$work" && PATH=$work/bin:$PATH sh -c "$command") >"$work/report.txt" 2>/dev/null
  done
  # File names are printed in bold with terminal escape sequences. The
  # computation time is the one line that differs between runs (a loaded
  # machine may pass a second): left out, so that the page regenerates unchanged.
  sed -e "s/$esc\[[0-9]*m//g" -e 's/^Computation time: .*/Computation time: (left out: it varies from run to run)/' \
    "$work/report.txt" >>"$readme"
  echo '```' >>"$readme"
  convert "$work/$name.tif" -strip -depth 8 -define png:exclude-chunks=date,time "$examples/gallery/$name.png"
  printf '\n![recurrence plot: %s](gallery/%s.png)\n\n' "$name" "$name" >>"$readme"
}

cat >"$readme" <<'EOF'
# Gallery

Worked runs on the series bundled in this directory and on a white noise:
five runs of `tesk`, a parameter sweep, a windowed real record and its
confidence band and recurrence networks, two runs of the companion command
`tesk-scan` and a figure drawn from Python. Each shows the exact commands and
what they print. The five `tesk` runs show the
recurrence plot image the program wrote (`-r file -f TIF`, a 16-bit greyscale
TIFF), converted to PNG for display with ImageMagick:

```
convert plot.tif -strip -depth 8 plot.png
```

In the images of `tesk` a white pixel is a recurrence point and black is the
rest. The pixel of the pair of vectors (i, j) lies in column i and row j
counted from the top left, so the main diagonal runs from the top left to the
bottom right; it is black because the default Theiler window (`-w 1`) leaves
out the pairs of a vector with itself. Three runs use the first few hundred
points of a series (`head -n`) to keep the images small. The pictures of
`tesk-scan` and of the Python module are drawn the other way round: recurrent
pairs black on white, j from bottom to top.

`examples/make_gallery.sh` regenerates this page and the images of `tesk` and
`tesk-scan` in `gallery/` (it needs a built `tesk`, `tesk-scan` and
`example_windows`, and ImageMagick); the matplotlib figures are drawn by the
scripts named in their sections.

## Chaos: the logistic map

The logistic map x → 4x(1 − x) in its fully chaotic regime. Nearby states
separate quickly, so the diagonal lines are short and scattered over the whole
plot; vertical lines are rare (LAM is small).

EOF
run logistic \
  'head -n 400 examples/logistic.txt > logistic_400.txt' \
  'tesk -i logistic_400.txt -m 2 -e 0.05 -r logistic.tif -f TIF'

cat >>"$readme" <<'EOF'
## Chaos in a flow: the Lorenz system

The x component of the Lorenz system, embedded in three dimensions with a
delay of three samples. The trajectory spirals around one wing of the
attractor for a few turns, then switches to the other: the squares filled with
short parallel lines are the turns around one wing, the long diagonal lines
the stretches where it retraces an earlier path.

EOF
run lorenz \
  'head -n 600 examples/lorenz_x.txt > lorenz_x_600.txt' \
  'tesk -i lorenz_x_600.txt -m 3 -t 3 -e 3 -r lorenz.tif -f TIF'

cat >>"$readme" <<'EOF'
## A periodic signal with noise: the noisy sine

A sine of period 50 samples with added Gaussian noise (spread 0.1). The
periodicity draws diagonal lines parallel to the main diagonal, one period
apart; the noise roughens their edges and breaks them here and there.

EOF
run noisy_sine \
  'head -n 500 examples/noisy_sine.txt > noisy_sine_500.txt' \
  'tesk -i noisy_sine_500.txt -m 2 -t 12 -e 0.2 -r noisy_sine.tif -f TIF'

cat >>"$readme" <<'EOF'
## Noise

Uniform white noise from a small random number generator in `awk` (the
minimal standard generator, which gives the same numbers in every `awk`).
Without any dynamics the recurrence points are single scattered pixels: at
about the recurrence rate of the logistic map above, the determinism DET is a
small fraction of the logistic map's.

EOF
run noise \
  "awk 'BEGIN { s = 42; for (k = 0; k < 500; k++) { s = (16807 * s) % 2147483647; printf \"%.4f\\n\", s / 2147483647 } }' > noise_500.txt" \
  'tesk -i noise_500.txt -m 1 -e 0.02 -r noise.tif -f TIF'

cat >>"$readme" <<'EOF'
## Two related series: a cross recurrence plot

Two sines of the same period (40 samples), the second shifted by an eighth of
a period and noisy. With two files (`-j`) the program compares every vector of
the first series with every vector of the second. The lines run parallel to
the main diagonal but are displaced from it by the phase shift, and the plot
is no longer symmetric. `-J` would ask for the joint recurrence plot instead.

EOF
run crp \
  'tesk -i examples/sine_a.txt -j examples/sine_b.txt -m 2 -t 10 -e 0.2 -r crp.tif -f TIF'

cat >>"$readme" <<'EOF'
## Parameter sweeps

In practice the program runs many times, over a grid of parameters, with the
measures of every run collected in one results file (`-s -o`).
`examples/sweep.sh` does that for embedding dimensions and thresholds and
prints the table with the parameters of each run in front of its line; the
results file itself (here `sweep_results.txt`, tab-delimited) has the 14
measures only.

EOF
{
  echo '```'
  echo 'examples/sweep.sh -m "1 2 3" -e "0.05 0.1 0.2" examples/logistic.txt'
  echo '```'
  echo
  echo '```'
  (cd "$work" && TESK=$TESK sh examples/sweep.sh -m "1 2 3" -e "0.05 0.1 0.2" examples/logistic.txt)
  echo '```'
} >>"$readme"

cat >>"$readme" <<'EOF'
## A real record, windowed: El Niño sea surface temperatures

The monthly mean sea surface temperature of the Niño 1+2 region of the
Pacific (0–10° S, 90–80° W), January 1950 to December 2010, 732 months in
degrees Celsius: NOAA's ERSST.V3B Niño 1+2 index (Climate Prediction Center,
public domain), as Debian's `python3-statsmodels` ships it
(`statsmodels.datasets.elnino`). `extract_statsmodels_record.py` wrote it to
`elnino_sst.txt`.

Windowed RQA asks how the dynamics change along the record: windows of
W = 120 embedded vectors (ten years of months, m = 3, t = 3) every S = 6
vectors (half a year), each analysed as if it were a series of its own, at
one threshold of 1.5 °C. The library example program `example_windows`
prints one line per window: its vectors and data points (0-based,
inclusive), the centre (first_point + last_point)/2, the threshold, nPoints
and the measures. The first lines of its table (the whole table is
`gallery/elnino_windows.tsv`):

EOF
{
  echo '```'
  echo 'example_windows examples/elnino_sst.txt 3 3 1 1.5 120 6 > elnino_windows.tsv'
  echo 'head -n 6 elnino_windows.tsv | cut -f 1-13'
  echo '```'
  echo
  echo '```'
  (cd "$work" && PATH=$work/bin:$PATH example_windows examples/elnino_sst.txt 3 3 1 1.5 120 6 >"$examples/gallery/elnino_windows.tsv")
  head -n 6 "$examples/gallery/elnino_windows.tsv" | cut -f 1-13
  echo '```'
} >>"$readme"
cat >>"$readme" <<'EOF'

DET and RR at the windows' centres, drawn from the table by
`plot_windows.py` with matplotlib. make_gallery.sh leaves the image as it is;
after a change to the table, run `/usr/bin/python3 examples/plot_windows.py`.

![DET and RR of ten-year windows of the El Niño record](gallery/elnino_windows.png)

EOF

cat >>"$readme" <<'EOF'
## The same record with its band: which windows differ?

Does a window's DET differ from the others', or is it the spread that a
window's few hundred lines would show anyway? The line bootstrap (Schinkel,
Marwan & Kurths 2009) answers it: the diagonal and vertical lines of all
windows are pooled, 1,000 resamples of a window's mean number of lines are
drawn from the pool (seed 1), and the 2.5 and 97.5 % points of their DET (and
L, LAM, TT) are the band. `tesk-scan --bands` adds it to every window row
(`X_band_low`, `X_band_high`, and `X_outside` 1 for a window outside it); the
same windows as above:

EOF
{
  echo '```'
  echo 'tesk-scan examples/elnino_sst.txt -m 3 -t 3 -e 1.5 --window 120 --step 6 --bands --bootstrap 1000 --seed 1 -o elnino_bands.tsv'
  echo 'head -n 4 elnino_bands.tsv | cut -f 19,20,25,38-40'
  echo '```'
  echo
  echo '```'
  (cd "$work" && PATH=$work/bin:$PATH tesk-scan examples/elnino_sst.txt -m 3 -t 3 -e 1.5 --window 120 --step 6 --bands --bootstrap 1000 --seed 1 -q -o "$examples/gallery/elnino_bands.tsv")
  head -n 4 "$examples/gallery/elnino_bands.tsv" | cut -f 19,20,25,38-40
  echo '```'
} >>"$readme"
cat >>"$readme" <<'EOF'

The band is that of the whole record, the same on every row: DET 0.746 to
0.836 and LAM 0.454 to 0.542. Both lie below it in the windows centred from
1955 to 1961 and from 2001 to 2005, the decades of the record's earliest and
latest years; DET lies above it in the windows centred from 1973 to 1980 and
LAM in those from 1978 to 1986, each of which holds the strong El Niño of 1982–83.
Those windows differ in their line structure from the record as a whole by
more than the bootstrap spread of a window's lines (at one threshold for all
windows a window with larger swings recurs less; `--rate` would give each
window its own threshold instead).
`plot_bands.py` draws the figure with `tesk.plot_windows` from the same
windows computed in Python (`tesk.windows(x, width=120, step=6, m=3, t=3,
e=1.5, bands=True, bootstrap=1000, seed=1)`, the same columns bit for bit):
the band grey, the windows outside it red. make_gallery.sh leaves the image as
it is; to draw it again, run `PYTHONPATH=build/python/module /usr/bin/python3
examples/plot_bands.py`.

![DET and LAM of ten-year windows of the El Niño record with their line-bootstrap bands](gallery/elnino_bands.png)

EOF

cat >>"$readme" <<'EOF'
## The same record as recurrence networks

Each window's recurrence plot read as a network: node i is embedded vector
i, an edge joins two months whose states recur. `tesk-scan --network` adds
the network's measures to every window's row. At one recurrence rate for all
windows (`-r 0.05`: each window at its own exact threshold, so that every
network has about the same density) what changes along the record is how
the edges lie: the transitivity (3 × triangles / connected triples), the
global clustering (the mean local clustering) and the degree assortativity.
The first rows, some columns cut out (the whole table is
`gallery/elnino_network.tsv`):

EOF
{
  echo '```'
  echo 'tesk-scan examples/elnino_sst.txt -m 3 -t 3 -r 0.05 --window 120 --step 6 --network -o elnino_network.tsv'
  echo 'head -n 4 elnino_network.tsv | cut -f 19,20,38-'
  echo '```'
  echo
  echo '```'
  (cd "$work" && PATH=$work/bin:$PATH tesk-scan examples/elnino_sst.txt -m 3 -t 3 -r 0.05 --window 120 --step 6 --network -o "$examples/gallery/elnino_network.tsv")
  head -n 4 "$examples/gallery/elnino_network.tsv" | cut -f 19,20,38-
  echo '```'
} >>"$readme"
cat >>"$readme" <<'EOF'

Transitivity, global clustering and assortativity at the windows' centres,
drawn from the table by `plot_windows.py`; make_gallery.sh leaves the image
as it is (after a change to the table: `/usr/bin/python3
examples/plot_windows.py examples/gallery/elnino_network.tsv
examples/gallery/elnino_network.png "Nino 1+2 SST: recurrence networks of
10-year windows at RR 5 %" --years transitivity,global_clustering
assortativity`).

![transitivity, global clustering and assortativity of ten-year windows of the El Niño record](gallery/elnino_network.png)

EOF

cat >>"$readme" <<'EOF'
## tesk-scan: a whole series in one picture

The companion command `tesk-scan` (see its manual page) draws the recurrence
plot itself, as a PNG, with index i left to right and j bottom to top, so the
main diagonal runs from the bottom left to the top right. The whole Lorenz
series, 1,990 vectors, does not fit in 500 pixels: each pixel is a block of
4 × 4 vectors (498 × 498 pixels), its grey the share of recurrent pairs among
the block's pairs outside the Theiler band, scaled to the largest share in the
picture (black: the blocks that recur most; `--absolute-grey` keeps black for
blocks all of whose pairs recur). At a threshold of 5 about 6.5 %
of the pairs recur; the squares of short parallel lines are the turns around
one wing of the attractor. The table row goes to standard output as usual
(some columns cut out):

EOF
{
  echo '```'
  echo 'tesk-scan examples/lorenz_x.txt -m 3 -t 5 -e 5 --png lorenz_scan.png --size 500 | cut -f 13,21-26'
  echo '```'
  echo
  echo '```'
  (cd "$work" && PATH=$work/bin:$PATH tesk-scan examples/lorenz_x.txt -m 3 -t 5 -e 5 --png lorenz_scan.png --size 500 | cut -f 13,21-26)
  echo '```'
  echo
  echo '![recurrence plot of the whole Lorenz series in blocks](gallery/lorenz_scan.png)'
  echo
} >>"$readme"
mv "$work/lorenz_scan.png" "$examples/gallery/lorenz_scan.png"

cat >>"$readme" <<'EOF'
## tesk-scan: windows along the Lorenz series

Windows of 400 vectors every 40 along the same series, at one threshold: each
row is the run of the data points the window covers. The recurrence rate of a
window rises where its stretch of the trajectory comes back close to itself
more often (around data points 1,200 to 1,500), and DET rises with it. The
first rows of the table (the whole table is `gallery/lorenz_windows.tsv`):

EOF
{
  echo '```'
  echo 'tesk-scan examples/lorenz_x.txt -m 3 -t 5 -e 2 --window 400 --step 40 -o lorenz_windows.tsv'
  echo 'head -n 4 lorenz_windows.tsv | cut -f 17-20,23-25'
  echo '```'
  echo
  echo '```'
  (cd "$work" && PATH=$work/bin:$PATH tesk-scan examples/lorenz_x.txt -m 3 -t 5 -e 2 --window 400 --step 40 -o "$examples/gallery/lorenz_windows.tsv")
  head -n 4 "$examples/gallery/lorenz_windows.tsv" | cut -f 17-20,23-25
  echo '```'
} >>"$readme"
cat >>"$readme" <<'EOF'

DET and RR at the windows' centres, drawn from the table by
`plot_windows.py`; make_gallery.sh leaves the image as it is (after a change
to the table: `/usr/bin/python3 examples/plot_windows.py
examples/gallery/lorenz_windows.tsv examples/gallery/lorenz_windows.png
"Lorenz x: windows of 400 vectors, every 40"`).

![DET and RR of windows along the Lorenz series](gallery/lorenz_windows.png)

## From Python: tesk.plot

The Python module draws the plots with matplotlib in the orientation of
mathematics rather than of the image file: vector i of the first series from
left to right, j from bottom to top, recurrent pairs black on white; a
distance plot in viridis with a colour bar. `plot_recurrence.py` draws the
first 500 points of the Lorenz series (m = 3, t = 3) both ways, from
`tesk.rqa(x, m=3, t=3, e=3.0, points=True)` and the same with `e=-1.0`.
make_gallery.sh leaves the image as it is; to draw it again, run
`PYTHONPATH=build/python/module /usr/bin/python3 examples/plot_recurrence.py`.

![recurrence and distance plot of the Lorenz series drawn by tesk.plot](gallery/python_plot.png)

EOF

mv "$readme" "$examples/README.md"
echo "wrote $examples/README.md and $(ls "$examples/gallery" | wc -l) images in $examples/gallery"
