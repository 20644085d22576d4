"""Two real series: a joint plot with a threshold or a rate per series and
columns of its own, against a brute force on the two distance matrices and
against each series alone; normalisation recomputed from its stated arithmetic."""
import numpy as np
import pytest

import tesk

rng = np.random.default_rng(24)
N = 160
x = (100 + 5 * np.cumsum(rng.standard_normal(N)) / np.sqrt(N)).astype(np.float32)   # an index near 100
y = (0.05 + 0.01 * rng.standard_normal((N, 2))).astype(np.float32)                   # two rates near 0.05


def distances(s):
    """Euclidean distances of the embedded vectors at m = 1 in float32, summed column by column."""
    s = s.reshape(len(s), -1)
    total = np.zeros((len(s), len(s)), dtype=np.float32)
    for q in range(s.shape[1]):
        d = s[:, q][:, None] - s[:, q][None, :]
        total = total + d * d
    return np.sqrt(total)


def brute_force_points(ex, ey, w=1):
    recurs = (distances(x) < np.float32(ex)) & (distances(y) < np.float32(ey))
    i, j = np.indices(recurs.shape)
    return int(np.count_nonzero(recurs & (np.abs(i - j) >= w)))


def test_a_threshold_per_series_is_two_comparisons_on_each_series_own_distances():
    for ex, ey in [(0.5, 0.01), (1.5, 0.02), (0.2, 0.05)]:
        r = tesk.rqa(x, y, kind="jrp", e=ex, e2=ey)
        assert r.nPoints == brute_force_points(ex, ey)
        assert r.e2 == float(np.float32(ey))
        assert r.RR == float(np.float32(r.nPoints) / np.float32(N * N))
        assert not r.has_estimators
    listed = tesk.rqa(x, y, kind="jrp", e=[0.5, 1.5], e2=[0.01, 0.02])
    assert [q.nPoints for q in listed] == [brute_force_points(0.5, 0.01), brute_force_points(1.5, 0.02)]
    # One threshold for two series of one shape is the object's joint plot.
    same = tesk.rqa(x, x[::-1].copy(), kind="jrp", e=0.7, e2=0.7)
    plain = tesk.rqa(x, x[::-1].copy(), kind="jrp", e=0.7)
    assert (same.nPoints, same.DET, same.L_max, same.TT) == (plain.nPoints, plain.DET, plain.L_max, plain.TT)
    assert plain.e2 is None and "e2" in same.to_dict()


def test_rates_per_series_take_each_series_own_threshold():
    r = tesk.rqa(x, y, kind="jrp", m=2, rate=0.05, rate2=0.2)
    assert r.e == tesk.threshold_for_rate(x, 0.05, m=2)
    assert r.e2 == tesk.threshold_for_rate(y, 0.2, m=2)
    assert r.nPoints == tesk.rqa(x, y, kind="jrp", m=2, e=r.e, e2=r.e2).nPoints
    spread = tesk.rqa(x, y, kind="jrp", e_sd=0.5)
    assert spread.e == float(np.float32(0.5 * np.std(x.astype(np.float64))))
    assert spread.e2 == float(np.float32(0.5 * np.std(y.astype(np.float64))))
    table = tesk.windows(x, y, kind="jrp", width=60, step=50, rate=0.1, rate2=0.1)
    assert list(table)[list(table).index("threshold") + 1] == "threshold2"
    for k, first in enumerate(table["first_point"]):
        cut = slice(int(first), int(table["last_point"][k]) + 1)
        assert table["threshold"][k] == np.float32(tesk.threshold_for_rate(x[cut], 0.1))
        assert table["threshold2"][k] == np.float32(tesk.threshold_for_rate(y[cut], 0.1))


def sequential_zscore(column):
    """The header's arithmetic: sums from 0 in order, in double, rounded to float32 once."""
    values = [float(v) for v in column]
    mean = 0.0
    for v in values:
        mean += v
    mean /= len(values)
    squares = 0.0
    for v in values:
        squares += (v - mean) * (v - mean)
    sd = (squares / len(values)) ** 0.5
    return np.array([(v - mean) / sd for v in values], dtype=np.float64).astype(np.float32)


def test_normalisation_is_recomputed_from_its_definition():
    both = np.column_stack([x, y[:, 0] * 1000]).astype(np.float32)
    z = np.column_stack([sequential_zscore(both[:, 0]), sequential_zscore(both[:, 1])])
    lo, hi = both.astype(np.float64).min(axis=0), both.astype(np.float64).max(axis=0)
    unit = ((both.astype(np.float64) - lo) / (hi - lo)).astype(np.float32)
    for name, expected in [("zscore", z), ("unit", unit), (True, z)]:
        r = tesk.rqa(both, m=2, e=0.3, normalize=name)
        assert r.nPoints == tesk.rqa(expected, m=2, e=0.3).nPoints, name
    assert tesk.threshold_for_rate(both, 0.1, normalize="unit") == tesk.threshold_for_rate(unit, 0.1)
    with pytest.raises(ValueError, match="constant"):
        tesk.rqa(np.column_stack([x, np.full(N, 3.0)]), e=0.1, normalize="zscore")
    with pytest.raises(ValueError, match="'zscore', 'unit' or 'none'"):
        tesk.rqa(x, e=0.1, normalize="minmax")
    with pytest.raises(TypeError, match="normalize must be a name"):
        tesk.rqa(x, e=0.1, normalize=1.5)


@pytest.mark.parametrize("call, says", [
    (lambda: tesk.rqa(x, x, e=0.1, e2=0.1), "kind='jrp'"),
    (lambda: tesk.rqa(x, y, kind="jrp", rate=0.1, e2=0.1), "give e=... as well"),
    (lambda: tesk.rqa(x, y, kind="jrp", e=0.1, rate2=0.1), "give rate=... as well"),
    (lambda: tesk.rqa(x, y, kind="jrp", e=[0.1, 0.2], e2=[0.1]), "pair up one by one"),
    (lambda: tesk.rqa(x, y, kind="jrp", e=0.1, e2=0.1, points=True), "drop points"),
    (lambda: tesk.rqa(x, y, e=0.1), "kind='jrp'"),
    (lambda: tesk.windows(x, y, kind="jrp", width=50, step=50, e=0.1, rate2=0.1), "give rate=... as well"),
])
def test_what_does_not_fit_together_is_refused(call, says):
    with pytest.raises(ValueError, match=says.replace("(", r"\(").replace(")", r"\)").replace(".", r"\.")):
        call()
