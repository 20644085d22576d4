#!/usr/bin/python3
"""Draws DET and RR of a windowed run over time.

Without arguments: gallery/elnino_windows.png from the table that
examples/make_gallery.sh writes to gallery/elnino_windows.tsv (example_windows
on elnino_sst.txt), each window at its centre, (first_point + last_point)/2,
in years: data point 0 is January 1950, one point a month.

With arguments TABLE IMAGE TITLE: any windowed table with the columns
first_point, last_point, DET and RR (tesk-scan --window writes them), each
window at its centre in data points.

Needs matplotlib (Debian's python3-matplotlib); the PNG carries no date or
version, so the same table draws the same bytes with the same matplotlib.

usage: /usr/bin/python3 examples/plot_windows.py [TABLE IMAGE TITLE]
"""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
if len(sys.argv) == 4:
    table, image, title = sys.argv[1:]
    in_years = False
else:
    table = os.path.join(here, "gallery", "elnino_windows.tsv")
    image = os.path.join(here, "gallery", "elnino_windows.png")
    title = "Nino 1+2 sea surface temperature: windows of 10 years, every 6 months"
    in_years = True
with open(table) as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
centres = [(float(r["first_point"]) + float(r["last_point"])) / 2 for r in rows]
x = [1950 + (c + 0.5) / 12 for c in centres] if in_years else centres

fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 5), dpi=100)
top.plot(x, [float(r["DET"]) for r in rows], color="tab:blue")
top.set_ylabel("DET")
top.set_title(title)
bottom.plot(x, [float(r["RR"]) for r in rows], color="tab:red")
bottom.set_ylabel("RR")
bottom.set_xlabel("window centre (year)" if in_years else "window centre (data point)")
for ax in (top, bottom):
    ax.grid(True, color="0.85")
fig.tight_layout()
fig.savefig(image, metadata={"Software": None})
