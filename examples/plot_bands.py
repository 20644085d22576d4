#!/usr/bin/python3
"""Draws DET and LAM of the windows of the El Nino record with their bands (gallery/elnino_bands.png).

The windows of examples/make_gallery.sh's band section (m = 3, t = 3, e = 1.5,
W = 120, S = 6 on elnino_sst.txt) with the line bootstrap's band, 1,000
resamples of seed 1, computed by tesk.windows(..., bands=True): the same
columns, bit for bit, as the table tesk-scan --bands writes there. Drawn by
tesk.plot_windows: the band shaded, the windows outside it marked, each window
at the time of its centre (data point 0 is January 1950, one a month). Needs
the tesk module (from the build tree: PYTHONPATH=build/python/module) and
matplotlib (Debian's python3-matplotlib); the PNG carries no date or version.

usage: PYTHONPATH=build/python/module /usr/bin/python3 examples/plot_bands.py
"""
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import tesk  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
x = tesk.read_series(os.path.join(here, "elnino_sst.txt"))
table = tesk.windows(x, width=120, step=6, m=3, t=3, e=1.5, bands=True, bootstrap=1000, seed=1)
print("%d windows; DET band %.4f ... %.4f, %d windows outside; LAM band %.4f ... %.4f, %d outside" % (
    len(table["DET"]), table["DET_band_low"][0], table["DET_band_high"][0], table["DET_outside"].sum(),
    table["LAM_band_low"][0], table["LAM_band_high"][0], table["LAM_outside"].sum()))

fig, axes = plt.subplots(2, 1, sharex=True, figsize=(8, 5), dpi=100)
tesk.plot_windows(table, ["DET", "LAM"], axes=axes, times=1950 + (np.arange(len(x)) + 0.5) / 12)
axes[0].set_title("Nino 1+2 SST, ten-year windows: line-bootstrap band (95 %, window sample)")
axes[0].legend(loc="lower right", fontsize="small")
axes[-1].set_xlabel("window centre (year)")
for ax in axes:
    ax.grid(True, color="0.85")
fig.tight_layout()
fig.savefig(os.path.join(here, "gallery", "elnino_bands.png"), metadata={"Software": None})
