"""D2 and K2 from correlation sums: the counts against numpy's pair
distances, the plateau rule recomputed, nolds' rule on the sunspots, and the
known dimensions of a few systems."""
import math

import numpy as np
import pytest

import tesk
from test_embedding import henon, logistic, lorenz


def pair_distances(x32, m, t):
    n = len(x32) - (m - 1) * t
    acc = np.zeros((n, n), dtype=np.float32)
    for c in range(m):
        col = x32[c * t:c * t + n]
        d = col[:, None] - col[None, :]
        acc = acc + d * d
    return np.sqrt(acc)


def reference_region(slope, points, logE, band, min_width, min_pairs):
    best, region = -1.0, (-1, -1)
    for a in range(1, len(slope)):
        if points[a - 1] < min_pairs:
            continue
        lo, hi = math.inf, 0.0
        for b in range(a, len(slope)):
            v = slope[b]
            if not (v > 0) or not math.isfinite(v):
                break
            lo, hi = min(lo, v), max(hi, v)
            if hi > lo * (1 + band) / (1 - band):
                break
            width = logE[b] - logE[a - 1]
            if width >= min_width and width > best:
                best, region = width, (a - 1, b)
    return region


def test_counts_slopes_and_regions_equal_the_brute_force():
    x = henon(400).astype(np.float32)
    t, w = 1, 3
    d = tesk.dimension_estimate(x, m_max=3, t=t, w=w, count=25, min_pairs=20, min_width=0.8)
    logE = [math.log(e) for e in d["r"]]
    for row, m in enumerate(d["m"]):
        dist = pair_distances(x, int(m), t)
        i, j = np.indices(dist.shape)
        counted = dist[np.abs(i - j) >= w]
        points = [int(np.sum(counted < e)) for e in d["thresholds"]]
        assert list(d["nPoints"][row]) == points
        C = [p / counted.size for p in points]
        assert list(d["C"][row]) == C
        slope = [math.nan] + [(math.log(C[k]) - math.log(C[k - 1])) / (logE[k] - logE[k - 1]) if C[k - 1] > 0
                              else math.nan for k in range(1, len(C))]
        np.testing.assert_array_equal(d["slope"][row], slope)
        first, last = reference_region(slope, points, logE, 0.1, 0.8, 20)
        assert (d["region_first"][row], d["region_last"][row]) == (first, last)
        if first >= 0:
            assert d["D2"][row] == sum(slope[first + 1:last + 1]) / (last - first)


def test_nolds_rule_on_the_sunspots_gives_its_published_value():
    sm = pytest.importorskip("statsmodels.api")
    s = sm.datasets.sunspots.load_pandas().data["SUNACTIVITY"].values.astype(np.float32)
    assert len(s) == 309
    d = tesk.dimension_estimate(s, m_min=3, m_max=3, convention="nolds")
    assert round(float(d["D2"][0]), 4) == 1.7682
    # The same rule in numpy from float64 distances: every threshold counts alike.
    sd = np.std(s.astype(np.float64), ddof=1)
    r = np.array([0.1 * sd * 1.03 ** i for i in range(int(np.floor(np.log(5.0) / np.log(1.03))) + 1)])
    np.testing.assert_allclose(d["r"], r, rtol=1e-14)  # numpy sums the spread pairwise
    orbit = np.array([s[i:i + 3] for i in range(len(s) - 2)], dtype=np.float64)
    dist = np.sqrt(((orbit[:, None, :] - orbit[None, :, :]) ** 2).sum(-1))
    n = len(orbit)
    C = np.array([np.sum(dist <= v) for v in r]) / (n * (n - 1))
    np.testing.assert_array_equal(d["C"][0], C)
    assert d["D2"][0] == pytest.approx(np.polyfit(np.log(r), np.log(C), 1)[0], rel=1e-12)


# Grassberger-Procaccia estimates at a few thousand points carry a bias and
# scatter of a few hundredths; the tolerances allow about twice that.
@pytest.mark.parametrize("name,series,t,m_max,want,tolerance", [
    ("lorenz", lambda: lorenz(5000), 3, 8, 2.05, 0.1),
    ("henon", lambda: henon(3000), 1, 6, 1.21, 0.06),
    ("logistic", lambda: logistic(3000), 1, 5, 1.0, 0.06),
])
def test_known_dimensions_saturate_near_their_values(name, series, t, m_max, want, tolerance):
    d = tesk.dimension_estimate(series(), m_max=m_max, t=t)
    assert d["saturation"] > 0
    assert d["D2_estimate"] == pytest.approx(want, abs=tolerance)
    assert np.all(d["K2"][np.isfinite(d["K2"])] > 0)


def test_noise_does_not_saturate_and_its_slope_follows_m():
    d = tesk.dimension_estimate(np.random.default_rng(2).normal(size=2000), m_max=3)
    assert d["saturation"] == 0 and math.isnan(d["D2_estimate"])
    np.testing.assert_allclose(d["D2"], [1, 2, 3], rtol=0.1)


def test_thread_counts_and_refusals():
    x = henon(800)
    one, many = tesk.dimension_estimate(x, m_max=3, threads=1), tesk.dimension_estimate(x, m_max=3, threads=6)
    for key in ("C", "slope", "D2", "K2", "region_first"):
        np.testing.assert_array_equal(one[key], many[key])
    with pytest.raises(ValueError, match="convention 'grassberger' is not known"):
        tesk.dimension_estimate(x, convention="grassberger")
    with pytest.raises(ValueError, match="band must lie in"):
        tesk.dimension_estimate(x, band=1.5)
