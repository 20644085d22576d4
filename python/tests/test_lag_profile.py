"""Lag profiles against the dense plot built here with numpy (float32, the
library's order of operations), against tesk-scan, and the closed forms."""
import numpy as np
import pytest

import tesk
from conftest import write_series
from test_scan import scan  # noqa: F401  (the fixture)


def embed(s, m, t):
    s = np.asarray(s, dtype=np.float32).reshape(len(s), -1)
    n = len(s) - (m - 1) * t
    return [s[c * t:c * t + n] for c in range(m)]


def distances(a, b, norm):
    """All pairs: vector i of a against vector j of b, component by component in float32."""
    total = np.zeros((len(a[0]), len(b[0])), dtype=np.float32)
    for ca, cb in zip(a, b):
        for q in range(ca.shape[1]):
            d = ca[:, q][:, None] - cb[:, q][None, :]
            if norm == "euclidean":
                total = total + d * d
            elif norm == "max":
                total = np.maximum(total, np.abs(d))
            else:
                total = total + np.abs(d)
    return np.sqrt(total) if norm == "euclidean" else total


def dense_profile(x, y, kind, m, t, e, w, max_lag, l, norm):
    ex = embed(x, m, t)
    R = distances(ex, embed(y, m, t) if kind == "crp" else ex, norm) < np.float32(e)
    if kind == "jrp":
        ey = embed(y, m, t)
        R &= distances(ey, ey, norm) < np.float32(e)
    n = len(R)
    L = min(max_lag, n - 1)
    rows = {k: [] for k in ("lag", "counted_pairs", "nPoints", "RR", "DET", "L")}
    for tau in range(-L if kind == "crp" else 0, L + 1):
        band = w > 0 and abs(tau) < w
        diagonal = np.zeros(0, bool) if band else np.diagonal(R, offset=tau)
        runs = np.diff(np.flatnonzero(np.diff(np.concatenate(([0], diagonal.astype(int), [0])))))[::2]
        long_runs = runs[runs >= max(l, 1)]
        points = int(diagonal.sum())
        rows["lag"].append(tau)
        rows["counted_pairs"].append(0 if band else n - abs(tau))
        rows["nPoints"].append(points)
        rows["RR"].append(np.nan if band else points / (n - abs(tau)))
        rows["DET"].append(long_runs.sum() / points if points else np.nan)
        rows["L"].append(long_runs.mean() if len(long_runs) else np.nan)
    return rows


@pytest.mark.parametrize("seed", range(12))
def test_every_lag_as_the_dense_plot_gives_it(seed):
    rng = np.random.default_rng(seed)
    kind = ["rp", "crp", "jrp"][seed % 3]
    norm = ["euclidean", "max", "manhattan"][seed // 3 % 3]
    m, t, w, l = 1 + seed % 3, 1 + seed % 2, [0, 1, 3][seed % 3], [1, 2, 3][seed // 4]
    n = int(rng.integers(20, 150))
    x = rng.random((n, 1 + seed % 2)).astype(np.float32)
    y = rng.random((n, 1 + seed % 2)).astype(np.float32)
    e, max_lag = 0.15 * m, int(rng.integers(0, n + 5))
    want = dense_profile(x, y, kind, m, t, e, w, max_lag, l, norm)
    got = tesk.lag_profile(x, None if kind == "rp" else y, max_lag=max_lag, m=m, t=t, e=e, w=w, l=l,
                           norm=norm, kind=kind, threads=1 + seed % 4)
    assert list(got) == list(want)
    for name, values in want.items():
        np.testing.assert_array_equal(got[name], values, err_msg=name)


def test_the_profile_equals_tesk_scans(scan, tmp_path):
    rng = np.random.default_rng(4)
    x, y = rng.random(300).astype(np.float32), rng.random(300).astype(np.float32)
    px, py = write_series(tmp_path / "x.txt", x), write_series(tmp_path / "y.txt", y)
    rows = scan(px, "--cross", py, "-m", 2, "-e", 0.2, "--lag-profile", 12, "--window", 100, "--step", 70)
    table = tesk.lag_profile(x, y, max_lag=12, m=2, e=0.2, width=100, step=70)
    assert len(rows) == len(table["lag"]) == 3 * 25
    for name in ("first_vector", "lag", "counted_pairs", "nPoints"):
        assert [int(r[name]) for r in rows] == list(table[name]), name
    for name in ("RR", "DET", "L"):
        np.testing.assert_array_equal([float(r[name]) for r in rows], table[name], err_msg=name)


def test_a_lag_shifted_copy_leads_at_its_lag():
    rng = np.random.default_rng(9)
    x = rng.random(2000).astype(np.float32)
    y = np.roll(x, 17)  # y repeats x 17 vectors later
    table = tesk.lag_profile(x, y, max_lag=40, m=3, e=0.05)
    assert table["lag"][np.nanargmax(table["RR"])] == 17
    assert table["RR"][table["lag"] == 17][0] == 1.0


def test_refusals_name_what_would_work():
    x = np.arange(10, dtype=np.float32)
    with pytest.raises(ValueError, match="one threshold e=..., one recurrence rate rate=... or neighbours=..."):
        tesk.lag_profile(x, max_lag=3)
    with pytest.raises(ValueError, match="lag of 0 or more"):
        tesk.lag_profile(x, max_lag=-1, e=0.5)
    with pytest.raises(ValueError, match="both width=... and step=..."):
        tesk.lag_profile(x, max_lag=2, e=0.5, width=4)
    with pytest.raises(TypeError):
        tesk.lag_profile(x, max_lag=2, e=0.5, lags=3)
