"""rqa(more=True): the recurrence-time family against the dense plot built
here with numpy, against tesk-scan --more-measures, and through pickling."""
import pickle

import numpy as np
import pytest

import tesk
from conftest import write_series
from test_scan import scan  # noqa: F401  (the fixture)

NAMES = ["W", "W_max", "W_div", "W_entr", "T1_entr", "T2_entr", "RPDE", "MRT", "NMPRT", "NRLINE", "TREND"]


def dense(x, m, e, w):
    n = len(x) - (m - 1)
    v = np.stack([x[c:c + n] for c in range(m)], axis=1).astype(np.float32)
    total = np.zeros((n, n), np.float32)
    for c in range(m):
        d = v[:, c][:, None] - v[:, c][None, :]
        total = total + d * d
    return np.sqrt(total) < np.float32(e), n


def runs_of(column, value):
    """Lengths of the maximal runs of value, and whether each touches an end."""
    padded = np.concatenate(([0], (column == value).astype(int), [0]))
    edges = np.flatnonzero(np.diff(padded))
    return [(b - a, a == 0 or b == len(column)) for a, b in zip(edges[::2], edges[1::2])]


def entropy(counts):
    p = np.asarray([c for c in counts if c > 0], float)
    p /= p.sum()
    return -(p * np.log(p)).sum()


def test_the_family_as_the_dense_plot_gives_it():
    rng = np.random.default_rng(26)
    x = rng.random(160).astype(np.float32)
    m, e, w = 2, 0.2, 1
    R, n = dense(x, m, e, w)
    counted = R & (np.abs(np.subtract.outer(np.arange(n), np.arange(n))) >= w)
    white = [length for i in range(n) for length, _ in runs_of(counted[i], False)]
    returns = []
    for i in range(n):
        j = i + 1
        while j < n and R[i, j]:
            j += 1
        while j < n and not R[i, j]:
            j += 1
        if j < n:
            returns.append(j - i)
    times, counts = np.unique(returns, return_counts=True)
    taus = np.arange(1, n - n // 10 + 1)
    rr = np.array([np.diagonal(counted, offset=k).mean() for k in taus])
    r = tesk.rqa(x, m=m, e=e, w=w, more=True)
    assert r.W == np.mean(white) and r.W_max == max(white) and r.W_div == 1 / max(white)
    assert r.W_entr == pytest.approx(entropy(np.unique(white, return_counts=True)[1]), rel=1e-12)
    assert r.RPDE == pytest.approx(entropy(counts) / np.log(times.max()), rel=1e-12)
    assert r.MRT == pytest.approx(np.mean(returns), rel=1e-12) and r.NMPRT == counts.max()
    assert r.TREND == pytest.approx(1e5 * np.polyfit(taus, rr, 1)[0], rel=1e-9)
    assert r.NRLINE == sum(r.histL[2:])
    t1 = np.asarray(r.histT1)
    assert r.T1_entr == pytest.approx(entropy(t1[1:]) / np.log(np.flatnonzero(t1 > 0).max()), rel=1e-12)


def test_equal_to_tesk_scan_and_kept_through_pickling(scan, tmp_path):
    rng = np.random.default_rng(3)
    x = rng.random(400).astype(np.float32)
    rows = scan(write_series(tmp_path / "x.txt", x), "-m", 3, "-e", "0.2,0.3", "--more-measures")
    for row, r in zip(rows, tesk.rqa(x, m=3, e=[0.2, 0.3], more=True)):
        for name in NAMES:
            assert float(row[name]) == getattr(r, name), name
    one = tesk.rqa(x, m=3, e=0.2, more=True)
    again = pickle.loads(pickle.dumps(one))
    assert again.more == one.more and again.RPDE == one.RPDE
    assert tesk.rqa(x, m=3, e=0.2).W is None and tesk.rqa(x, m=3, e=0.2).more is None
    with pytest.raises(ValueError, match="distance plot"):
        tesk.rqa(x, e=-1, more=True)


def test_the_settings_of_more_as_tesk_scan_and_the_dense_plot_take_them(scan, tmp_path):
    rng = np.random.default_rng(11)
    x = rng.random(300).astype(np.float32)
    m, e, w = 2, 0.15, 1
    settings = dict(w_min=3, border_white_lines=False, trend_margin=0.25)
    rows = scan(write_series(tmp_path / "x.txt", x), "-m", m, "-e", e, "--more-measures", "--wmin", 3,
                "--inner-white-lines", "--trend-margin", 0.25)
    r = tesk.rqa(x, m=m, e=e, w=w, more=True, **settings)
    listed = tesk.rqa(x, m=m, e=[e], w=w, more=True, **settings)[0]
    for name in NAMES:
        assert float(rows[0][name]) == getattr(r, name) == getattr(listed, name), name
    # From the definitions: inner white lines of 3 rows or more, TREND over 1 .. Nemb - floor(Nemb / 4).
    R, n = dense(x, m, e, w)
    counted = R & (np.abs(np.subtract.outer(np.arange(n), np.arange(n))) >= w)
    white = [length for i in range(n) for length, border in runs_of(counted[i], False) if not border and length >= 3]
    assert r.W == np.mean(white) and r.W_max == max(white)
    taus = np.arange(1, n - n // 4 + 1)
    rr = np.array([np.diagonal(counted, offset=k).mean() for k in taus])
    assert r.TREND == pytest.approx(1e5 * np.polyfit(taus, rr, 1)[0], rel=1e-9)
    assert tesk.rqa(x, m=m, e=e, more=True).W != r.W


def test_runs_without_an_object_count_the_family_as_the_objects_pass_does():
    # A joint plot with its own second threshold, and local thresholds, run
    # through the library, whose sweep counts the family itself; with e2 = e
    # the joint plot is the object's, measured by a pass of its own.
    rng = np.random.default_rng(12)
    x, y = rng.random(260).astype(np.float32), rng.random(260).astype(np.float32)
    own = tesk.rqa(x, y, kind="jrp", m=2, e=0.3, e2=0.3, more=True, w_min=2)
    objects = tesk.rqa(x, y, kind="jrp", m=2, e=0.3, more=True, w_min=2)
    for name in NAMES:
        assert getattr(own, name) == getattr(objects, name) or (np.isnan(getattr(own, name)) and
                                                                 np.isnan(getattr(objects, name))), name
    local = tesk.rqa(x, m=2, neighbours=12, more=True)
    assert local.W > 0 and local.NRLINE > 0


@pytest.mark.parametrize("keywords, message", [
    (dict(w_min=2), "give more=True as well"),
    (dict(more=True, w_min=0), "w_min 0 is no line length"),
    (dict(more=True, trend_margin=1.0), "trend_margin 1 is no share of Nemb in"),
    (dict(more=True, trend_margin=float("nan")), "no share of Nemb"),
])
def test_the_settings_of_more_refused(keywords, message):
    with pytest.raises(ValueError, match=message):
        tesk.rqa(np.arange(50, dtype=np.float32), e=0.5, **keywords)


BORDER = [f"{measure}_{rule}" for rule in ("dibo", "censi", "kelo") for measure in ("DET", "L", "L_max", "L_entr")]


def corrected_histograms(R, w):
    """Plain and border-corrected line histograms read off the dense plot as
    histL counts them: the diagonals below the line of identity, each line
    twice (for its mirror image) but one over the whole line of identity once."""
    n = len(R)
    lines = []  # (diagonal, length, border)
    for i in range(max(w, 0), n):
        for length, border in runs_of(np.diagonal(R, offset=-i), True):
            lines.append((i, length, border))
    longest = max([length for i, length, _ in lines if i > 0], default=0)
    hists = {name: np.zeros(n + 1, np.int64) for name in ("plain", "dibo", "censi", "kelo")}
    for i, length, border in lines:
        count = 1 if length == n else 2
        hists["plain"][length] += count
        if not border:
            for name in ("dibo", "censi", "kelo"):
                hists[name][length] += count
        elif longest:
            hists["censi"][longest] += count
    kept = max([length for i, length, border in lines if border and i > 0], default=0)
    if kept:
        hists["kelo"][kept] += 2
    return hists


def test_border_corrected_lines_as_the_dense_plot_gives_them():
    rng = np.random.default_rng(19)
    for m, e, w in [(1, 0.15, 1), (2, 0.3, 0), (3, 0.5, 4)]:
        x = rng.random(120).astype(np.float32)
        R, n = dense(x, m, e, w)
        hists = corrected_histograms(R, w)
        r = tesk.rqa(x, m=m, e=e, w=w, l=2, more=True)
        assert np.array_equal(np.asarray(r.histL)[:n + 1], hists["plain"])
        for rule in ("dibo", "censi", "kelo"):
            h = hists[rule].astype(np.float64)
            lengths = np.arange(n + 1)
            long_ones = lengths >= 2
            points = (lengths * h).sum()
            assert getattr(r, "DET_" + rule) == np.float32(np.float32((lengths * h)[long_ones].sum()) / np.float32(points) if points else 0), rule
            lines = h[long_ones].sum()
            assert getattr(r, "L_" + rule) == pytest.approx((lengths * h)[long_ones].sum() / lines if lines else 0, rel=1e-6), rule
            assert getattr(r, "L_max_" + rule) == (np.flatnonzero(h).max() if h.any() else 0), rule
            assert getattr(r, "L_entr_" + rule) == pytest.approx(entropy(h[2:]) if lines else 0, rel=1e-5, abs=1e-6), rule


def test_border_corrected_lines_equal_tesk_scan(scan, tmp_path):
    rng = np.random.default_rng(4)
    x = rng.random(300).astype(np.float32)
    rows = scan(write_series(tmp_path / "x.txt", x), "-m", 2, "-e", "0.25", "--more-measures")
    r = tesk.rqa(x, m=2, e=0.25, more=True)
    for name in BORDER:
        assert np.float32(rows[0][name]) == np.float32(getattr(r, name)), name
    assert tesk.rqa(x, m=2, e=0.25).L_entr_kelo is None
