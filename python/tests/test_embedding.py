"""The embedding estimates against a brute force written from their
definitions: numpy float32 for the distances (the same operations in the same
order, so the neighbours and counts agree to the bit), plain Python sums in
the library's order for the means."""
import math

import numpy as np
import pytest

import tesk


def logistic(n):
    x, out = 0.3, []
    for _ in range(n + 50):
        x = 4.0 * x * (1.0 - x)
        out.append(x)
    return np.array(out[50:])


def henon(n):
    x, y, out = 0.1, 0.1, []
    for _ in range(n + 100):
        x, y = 1 - 1.4 * x * x + y, 0.3 * x
        out.append(x)
    return np.array(out[100:])


def lorenz(n, dt=0.01, skip=1000):
    s, out = np.array([1.0, 1.0, 1.0]), []
    f = lambda s: np.array([10 * (s[1] - s[0]), s[0] * (28 - s[2]) - s[1], s[0] * s[1] - 8 / 3 * s[2]])
    for _ in range(n + skip):
        k1 = f(s); k2 = f(s + dt / 2 * k1); k3 = f(s + dt / 2 * k2); k4 = f(s + dt * k3)
        s = s + dt / 6 * (k1 + 2 * k2 + 2 * k3 + k4)
        out.append(s[0])
    return np.array(out[skip:])


SERIES = {
    "random": np.random.default_rng(7).uniform(-1, 1, 300),
    "logistic": logistic(300),
    "henon": henon(300),
    "lorenz": lorenz(400, dt=0.02, skip=200),
    "sine": np.sin(np.arange(300) * 0.21),
    "ties": np.round(np.random.default_rng(3).normal(size=300) * 2) / 2,
}


def reference_ami(x, B, max_delay):
    v = [float(a) for a in x]
    lo, hi = min(v), max(v)
    box = [min(int(math.floor((a - lo) / (hi - lo) * B)), B - 1) for a in v] if hi > lo else [0] * len(v)
    curve = []
    for tau in range(max_delay + 1):
        n = len(v) - tau
        c = np.zeros((B, B), dtype=np.int64)
        for i in range(n):
            c[box[i], box[i + tau]] += 1
        rows, cols = c.sum(axis=1), c.sum(axis=0)
        total = 0.0
        for a in range(B):
            for b in range(B):
                if c[a, b]:
                    cab = float(c[a, b])
                    total += cab / n * math.log(cab * n / (float(rows[a]) * float(cols[b])))
        curve.append(total)
    return curve


def reference_acf(x, max_delay):
    v = [float(a) for a in x]
    mean = 0.0
    for a in v:
        mean += a
    mean /= len(v)
    c = [a - mean for a in v]
    var = 0.0
    for a in c:
        var += a * a
    out = []
    for tau in range(max_delay + 1):
        s = 0.0
        for i in range(len(v) - tau):
            s += c[i] * c[i + tau]
        out.append(s / var)
    return out


def component_distances(x32, t, first, end, vectors, norm):
    """Float32 distances over components first..end-1 of every pair, summed as the library sums them."""
    acc = np.zeros((vectors, vectors), dtype=np.float32)
    for c in range(first, end):
        col = x32[c * t:c * t + vectors]
        d = col[:, None] - col[None, :]
        acc = acc + d * d if norm == "euclidean" else np.maximum(np.abs(d), acc)
    return np.sqrt(acc) if norm == "euclidean" else acc


def reference_neighbours(x32, t, m, norm, w):
    n = len(x32) - m * t
    dist = component_distances(x32, t, 0, m, n, norm)
    i, j = np.indices(dist.shape)
    masked = np.where((np.abs(i - j) >= w) & (dist > 0), dist, np.float32(np.inf))
    nearest = np.argmin(masked, axis=1)  # the first of equal minima: the smaller index
    nearest[np.isinf(masked[np.arange(n), nearest])] = -1
    return nearest, masked[np.arange(n), np.maximum(nearest, 0)]


def pair_distance(x32, t, a, b, first, end, norm):
    acc = np.float32(0)
    for c in range(first, end):
        d = np.float32(x32[a + c * t] - x32[b + c * t])
        acc = np.float32(acc + d * d) if norm == "euclidean" else max(np.float32(abs(d)), acc)
    return float(np.sqrt(acc)) if norm == "euclidean" else float(acc)


def reference_fnn(x, t, m_max, norm, w, r_tol=10.0, a_tol=2.0):
    x32 = np.asarray(x, dtype=np.float32)
    sd = float(np.std(x32.astype(np.float64)))
    rows = []
    for m in range(1, m_max + 1):
        if len(x32) - m * t <= 0:
            break
        nearest, dist = reference_neighbours(x32, t, m, norm, w)
        counted = ratio = size = either = 0
        for i, n in enumerate(nearest):
            if n < 0:
                continue
            counted += 1
            added = pair_distance(x32, t, i, n, m, m + 1, norm)
            whole = pair_distance(x32, t, i, n, 0, m + 1, norm)
            r, s = added / float(dist[i]) > r_tol, whole / sd > a_tol
            ratio += r; size += s; either += r or s
        rows.append((m, counted, ratio, size, either))
    return rows


def reference_cao(x, t, m_max, w):
    x32 = np.asarray(x, dtype=np.float32)
    E, Es = [], []
    for m in range(1, m_max + 2):
        if len(x32) - m * t <= 0:
            break
        nearest, dist = reference_neighbours(x32, t, m, "max", w)
        a = s = 0.0
        counted = 0
        for i, n in enumerate(nearest):
            if n < 0:
                continue
            counted += 1
            a += pair_distance(x32, t, i, n, 0, m + 1, "max") / float(dist[i])
            s += pair_distance(x32, t, i, n, m, m + 1, "max")
        if counted == 0:
            break
        E.append(a / counted); Es.append(s / counted)
    return E, Es


@pytest.mark.parametrize("name", sorted(SERIES))
def test_delay_curves_equal_the_definitions_to_the_bit(name):
    x = SERIES[name].astype(np.float32)
    ami = tesk.mutual_information(x, max_delay=12, boxes=8)
    assert list(ami["I"]) == reference_ami(x, 8, 12)
    acf = tesk.autocorrelation(x, max_delay=12)
    assert list(acf["r"]) == reference_acf(x, 12)


@pytest.mark.parametrize("name", sorted(SERIES))
@pytest.mark.parametrize("norm,t,w", [("euclidean", 1, 1), ("max", 2, 3), ("euclidean", 3, 0)])
def test_false_nearest_counts_equal_the_brute_force(name, norm, t, w):
    x = SERIES[name].astype(np.float32)
    got = tesk.false_nearest(x, m_max=5, t=t, norm=norm, w=w)
    want = reference_fnn(x, t, 5, norm, w)
    assert [tuple(int(v) for v in row) for row in
            zip(got["m"], got["counted"], got["false_by_ratio"], got["false_by_size"], got["false"])] == want


@pytest.mark.parametrize("name", sorted(SERIES))
def test_cao_means_equal_the_brute_force_to_the_bit(name):
    x = SERIES[name].astype(np.float32)
    got = tesk.cao(x, m_max=5, t=2, w=2)
    E, Es = reference_cao(x, 2, 5, 2)
    assert list(got["E"]) == E[:5] and list(got["E_star"]) == Es[:5]
    assert list(got["E1"]) == [E[k + 1] / E[k] for k in range(5)]
    assert list(got["E2"]) == [Es[k + 1] / Es[k] for k in range(5)]


def test_thread_counts_never_change_a_number():
    x = lorenz(700, dt=0.02, skip=200).astype(np.float32)
    one = tesk.suggest_embedding(x, m_max=6, threads=1)
    many = tesk.suggest_embedding(x, m_max=6, threads=7)
    assert one[:2] == many[:2]
    for curve in ("false_nearest", "cao"):
        for key, value in one[2][curve].items():
            np.testing.assert_array_equal(value, many[2][curve][key])
    np.testing.assert_array_equal(one[2]["mutual_information"]["I"], many[2]["mutual_information"]["I"])


def test_published_suggestions():
    # Lorenz at dt = 0.01: FNN falls to about zero at m = 3; Henon (t = 1): m = 2; a sine: m = 2.
    lor = tesk.false_nearest(lorenz(3000), m_max=5, t=16)
    assert lor["suggestion"] == 3 and lor["share"][2] < 0.01
    assert tesk.false_nearest(henon(2000), m_max=5, t=1)["suggestion"] == 2
    assert tesk.false_nearest(np.sin(np.arange(2000) * 0.1), m_max=5, t=16)["suggestion"] == 2
    assert tesk.cao(henon(2000), m_max=6, t=1)["suggestion"] == 2
    noise = tesk.cao(np.random.default_rng(5).normal(size=2000), m_max=6, t=1)
    assert noise["noise_like"] and not tesk.cao(henon(2000), m_max=6, t=1)["noise_like"]


def test_suggestion_names_its_rules_and_columns():
    x = np.column_stack([np.sin(np.arange(1500) * 0.1), np.sin(np.arange(1500) * 0.05)])
    m, t, details = tesk.suggest_embedding(x, m_max=4)
    first = details["mutual_information"]["first_minimum"]
    assert len(first) == 2 and t == max(first) and details["delay_rule"] == "mutual information"
    assert details["mutual_information"]["I"].shape == (101, 2)
    with pytest.raises(ValueError, match="NaN or infinite"):
        tesk.suggest_embedding(np.array([1.0, np.nan, 2.0, 3.0]))


def test_plot_embedding_draws_each_curve_and_marks_the_suggestion():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    x = lorenz(1500, dt=0.02, skip=200)
    m, t, details = tesk.suggest_embedding(x, m_max=5)
    axes = tesk.plot_embedding(details)
    assert len(axes) == 4
    assert any("%d" % t in text.get_text() for text in axes[0].get_legend().get_texts())
    assert any("%d" % m in text.get_text() for text in axes[2].get_legend().get_texts())
    (ax,) = tesk.plot_embedding(tesk.dimension_estimate(x, m_max=3, t=t))
    assert ax.get_xscale() == "log" and len(ax.get_lines()) >= 3
    with pytest.raises(ValueError, match="details of tesk.suggest_embedding"):
        tesk.plot_embedding({"nothing": 1})
