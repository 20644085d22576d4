"""Local thresholds (neighbours=k): each column's threshold against numpy's
sort of the column's distances, the run, windows and lag profile against the
dense plot, and tesk-scan's row equal to the module's run."""
import numpy as np
import pytest

import tesk
from test_scan import scan  # noqa: F401  (the fixture)


def dense_local_plot(x, k, w):
    """Pair (j, i) recurs where d(j, i) <= the k-th smallest counted distance of column j."""
    d = np.abs(x[:, None] - x[None, :])  # m = 1: every norm is |x_j - x_i|
    n = len(x)
    recurs = np.zeros((n, n), dtype=bool)
    for j in range(n):
        # The neighbours are chosen outside the band, and for w <= 0 among
        # the others: the own pair (distance 0) then recurs besides them.
        neighbour = np.array([abs(i - j) >= max(w, 1) for i in range(n)])
        kth = np.sort(d[j, neighbour])[k - 1]
        recurs[j] = d[j] <= kth
        if w > 0:
            recurs[j, ~neighbour] = False
    return recurs


@pytest.mark.parametrize("w", [0, 1, 3])
def test_run_counts_the_dense_plot(w):
    x = np.random.default_rng(26).random(150).astype(np.float32)
    recurs = dense_local_plot(x, 6, w)
    r = tesk.rqa(x, neighbours=6, w=w, norm="max")
    assert np.isnan(r.e) and r.neighbours == 6
    d = np.abs(x[:, None] - x[None, :])
    for j in range(150):
        # The smallest float32 above which the column has 6 neighbours.
        assert (d[j][np.abs(np.arange(150) - j) >= max(w, 1)] < r.column_thresholds[j]).sum() == 6
        assert (d[j][np.abs(np.arange(150) - j) >= max(w, 1)] < np.nextafter(r.column_thresholds[j], np.float32(-1))).sum() < 6
    assert r.nPoints == recurs.sum() == 150 * (6 + (w <= 0))
    assert r.RR == pytest.approx(recurs.sum() / 150 ** 2, rel=1e-6)
    profile = tesk.lag_profile(x, max_lag=4, neighbours=6, w=w, norm="max")
    for lag, points in zip(profile["lag"], profile["nPoints"]):
        want = 0 if abs(lag) < w else np.diagonal(recurs, offset=lag).sum()
        assert points == want, lag


def test_windows_take_their_own_thresholds():
    x = np.random.default_rng(3).random(200).astype(np.float32)
    table = tesk.windows(x, width=50, step=50, neighbours=4)
    for k, first in enumerate(table["first_vector"]):
        assert table["nPoints"][k] == tesk.rqa(x[first:first + 50], neighbours=4).nPoints == 50 * 4


def test_refusals_name_the_choice():
    x = np.arange(20, dtype=np.float32)
    with pytest.raises(ValueError, match="give one of e=..., rate=..., e_sd=... and neighbours=..."):
        tesk.rqa(x, neighbours=2, rate=0.1)
    with pytest.raises(ValueError, match="give k of at most 19"):
        tesk.rqa(x, neighbours=20)
    with pytest.raises(ValueError, match="points=True"):
        tesk.rqa(x, neighbours=2, points=True)


def test_scan_row_is_the_modules_run(scan, tmp_path):  # noqa: F811
    x = np.random.default_rng(5).random(120).astype(np.float32)
    path = tmp_path / "x.txt"
    np.savetxt(path, x, fmt="%.9g")
    x = np.loadtxt(path).astype(np.float32)
    rows = scan(path, "-m", "2", "--neighbors", "5", "--window", "59")
    assert [row["threshold"] for row in rows] == ["", ""]
    for row in rows:
        first, last = int(row["first_point"]), int(row["last_point"])
        r = tesk.rqa(x[first:last + 1], m=2, neighbours=5)
        assert int(row["nPoints"]) == r.nPoints
        assert float(row["DET"]) == pytest.approx(r.DET, rel=1e-7)
