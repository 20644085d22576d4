#!/usr/bin/python3
"""Draws DET and RR of a windowed run over time (gallery/elnino_windows.png).

Reads the table that examples/make_gallery.sh writes to
gallery/elnino_windows.tsv (example_windows on elnino_sst.txt) and places each
window at its centre, (first_point + last_point)/2, in years: data point 0 is
January 1950, one point a month. Needs matplotlib (Debian's
python3-matplotlib); the PNG carries no date or version, so the same table
draws the same bytes with the same matplotlib.

usage: /usr/bin/python3 examples/plot_windows.py
"""
import csv
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "gallery", "elnino_windows.tsv")) as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
years = [1950 + (float(r["centre"]) + 0.5) / 12 for r in rows]

fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 5), dpi=100)
top.plot(years, [float(r["DET"]) for r in rows], color="tab:blue")
top.set_ylabel("DET")
top.set_title("Nino 1+2 sea surface temperature: windows of 10 years, every 6 months")
bottom.plot(years, [float(r["RR"]) for r in rows], color="tab:red")
bottom.set_ylabel("RR")
bottom.set_xlabel("window centre (year)")
for ax in (top, bottom):
    ax.grid(True, color="0.85")
fig.tight_layout()
fig.savefig(os.path.join(here, "gallery", "elnino_windows.png"),
            metadata={"Software": None})
