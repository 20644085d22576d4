#!/usr/bin/python3
"""Draws DET and RR of a windowed run over time.

Without arguments: gallery/elnino_windows.png from the table that
examples/make_gallery.sh writes to gallery/elnino_windows.tsv (example_windows
on elnino_sst.txt), each window at its centre, (first_point + last_point)/2,
in years: data point 0 is January 1950, one point a month.

With arguments TABLE IMAGE TITLE: any windowed table with the columns
first_point, last_point, DET and RR (tesk-scan --window writes them), each
window at its centre in data points. --years: data point 0 is January 1950,
one point a month, as above. Further arguments name the columns to draw
instead of DET and RR, a panel each; names joined by commas share a panel
(transitivity,global_clustering of tesk-scan --network).

Needs matplotlib (Debian's python3-matplotlib); the PNG carries no date or
version, so the same table draws the same bytes with the same matplotlib.

usage: /usr/bin/python3 examples/plot_windows.py [TABLE IMAGE TITLE [--years] [COLUMN[,COLUMN...] ...]]
"""
import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
panels = [["DET"], ["RR"]]
if len(sys.argv) >= 4:
    table, image, title = sys.argv[1:4]
    rest = sys.argv[4:]
    in_years = "--years" in rest
    named = [argument.split(",") for argument in rest if argument != "--years"]
    panels = named or panels
else:
    table = os.path.join(here, "gallery", "elnino_windows.tsv")
    image = os.path.join(here, "gallery", "elnino_windows.png")
    title = "Nino 1+2 sea surface temperature: windows of 10 years, every 6 months"
    in_years = True
with open(table) as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
centres = [(float(r["first_point"]) + float(r["last_point"])) / 2 for r in rows]
x = [1950 + (c + 0.5) / 12 for c in centres] if in_years else centres

fig, axes = plt.subplots(len(panels), 1, sharex=True, figsize=(8, 2.5 * len(panels)), dpi=100, squeeze=False)
colours = iter(["tab:blue", "tab:red", "tab:green", "tab:purple", "tab:orange", "tab:brown"])
for ax, names in zip(axes[:, 0], panels):
    for name in names:
        ax.plot(x, [float(r[name]) for r in rows], color=next(colours), label=name)
    ax.set_ylabel(names[0] if len(names) == 1 else "")
    if len(names) > 1:
        ax.legend(loc="best", frameon=False)
    ax.grid(True, color="0.85")
axes[0, 0].set_title(title)
axes[-1, 0].set_xlabel("window centre (year)" if in_years else "window centre (data point)")
fig.tight_layout()
fig.savefig(image, metadata={"Software": None})
