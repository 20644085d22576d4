#!/usr/bin/python3
"""Draws a recurrence plot and a distance plot with tesk.plot (gallery/python_plot.png).

The first 500 points of the bundled Lorenz series (its x component), embedded
with m = 3 and t = 3: on the left the recurrence plot at e = 3, on the right
the distance plot of the same vectors. Needs the tesk module (from the build
tree: PYTHONPATH=build/python/module) and matplotlib (Debian's
python3-matplotlib); the PNG carries no date or version, so the same module
and matplotlib draw the same bytes.

usage: PYTHONPATH=build/python/module /usr/bin/python3 examples/plot_recurrence.py
"""
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import tesk  # noqa: E402

here = os.path.dirname(os.path.abspath(__file__))
x = tesk.read_series(os.path.join(here, "lorenz_x.txt"))[:500]

recurrences = tesk.rqa(x, m=3, t=3, e=3.0, points=True)
distances = tesk.rqa(x, m=3, t=3, e=-1.0, points=True)
print(recurrences)

fig, (left, right) = plt.subplots(1, 2, figsize=(11, 5), dpi=100)
tesk.plot(recurrences, ax=left)
tesk.plot(distances, ax=right)
fig.suptitle("Lorenz x, first 500 points: RR=%.4f DET=%.4f L_max=%d" %
             (recurrences.RR, recurrences.DET, recurrences.L_max))
fig.tight_layout()
fig.savefig(os.path.join(here, "gallery", "python_plot.png"), metadata={"Software": None})
