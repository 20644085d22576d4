"""tesk.surrogates and tesk.significance against numpy: spectra, value multisets,
and the rank test recomputed from plain runs on the same surrogates."""
import numpy as np
import pytest

import tesk


def logistic(n, start=0.3):
    x, v = np.empty(n), start
    for i in range(n):
        v = 4.0 * v * (1.0 - v)
        x[i] = v
    return x.astype(np.float32)


def test_shapes_and_a_seed_give_the_same_surrogates_whatever_the_count():
    x = logistic(101)
    s = tesk.surrogates(x, "iaaft", 4, seed=8)
    assert s.shape == (4, 101) and s.dtype == np.float32
    assert np.array_equal(s[2], tesk.surrogates(x, "iaaft", 3, 8)[2])
    assert not np.array_equal(s[2], tesk.surrogates(x, "iaaft", 3, 9)[2])
    two = np.column_stack([x, 2 * x])
    rows = tesk.surrogates(two, "shuffle", 2, 1)
    assert rows.shape == (2, 101, 2)
    assert np.array_equal(rows[0][:, 1], 2 * rows[0][:, 0])  # whole rows move


@pytest.mark.parametrize("n", [255, 256])
def test_ft_keeps_the_amplitude_spectrum_within_float_rounding(n):
    x = logistic(n)
    amplitude = np.abs(np.fft.rfft(x.astype(np.float64)))
    for s in tesk.surrogates(x, "ft", 3, seed=2):
        s = s.astype(np.float64)
        # Each value is the double surrogate rounded once to float32: the
        # spectrum moves by at most the sum of those roundings.
        bound = np.sum(np.abs(s)) * 2.0 ** -24 + 1e-12 * amplitude.max()
        assert np.max(np.abs(np.abs(np.fft.rfft(s)) - amplitude)) <= bound
        assert abs(s.mean() - x.astype(np.float64).mean()) < 1e-6
        assert not np.allclose(s, x)


@pytest.mark.parametrize("kind", ["shuffle", "circular", "aaft", "iaaft"])
def test_value_preserving_kinds_carry_the_data_values_exactly(kind):
    x = logistic(200)
    for s in tesk.surrogates(x, kind, 3, seed=5):
        assert np.array_equal(np.sort(s), np.sort(x))


def test_block_surrogates_keep_blocks_whole():
    x = np.arange(23, dtype=np.float32)
    s = tesk.surrogates(x, "block", 1, 3, block_length=5)[0]
    starts = [s[i] for i in range(23) if i == 0 or s[i] != s[i - 1] + 1]
    assert all(v % 5 == 0 for v in starts) and np.array_equal(np.sort(s), x)


def test_the_rank_test_equals_plain_runs_on_the_same_surrogates():
    x = logistic(400)
    table = tesk.significance(x, kind="ft", count=19, seed=3, m=2, rate=0.05)
    assert list(table["measure"][:3]) == ["RR", "DET", "DET_RR"]
    det = list(table["measure"]).index("DET")
    values = np.array([tesk.rqa(s, m=2, rate=0.05).DET for s in tesk.surrogates(x, "ft", 19, 3)], dtype=np.float64)
    data = tesk.rqa(x, m=2, rate=0.05).DET
    assert table["value"][det] == data
    assert table["p"][det] == (1 + np.sum(values >= data)) / 20
    assert table["p_low"][det] == (1 + np.sum(values <= data)) / 20
    for q, name in ((0.025, "q025"), (0.5, "q50"), (0.975, "q975")):
        assert table[name][det] == pytest.approx(np.quantile(values, q), rel=1e-15)
    # The logistic map's DET lies above every FT surrogate's.
    assert table["p"][det] == 1 / 20 and table["compared"][det] == 19


def test_keywords_are_checked():
    x = logistic(50)
    with pytest.raises(TypeError):
        tesk.significance(x, kind="shuffle", e=0.1, colour=1)
    with pytest.raises(TypeError):
        tesk.surrogates(x, 3)
    with pytest.raises(ValueError, match="block_length"):
        tesk.surrogates(x, "block")
    with pytest.raises(ValueError, match="no surrogate kind"):
        tesk.surrogates(x, "twins")
    with pytest.raises(ValueError, match="threshold e=... or one recurrence rate"):
        tesk.significance(x)


def test_window_bands_are_seeded_and_mark_the_windows_outside():
    x = logistic(1200)
    table = tesk.windows(x, width=150, step=50, m=2, rate=0.05, bands=True, bootstrap=200, seed=4)
    again = tesk.windows(x, width=150, step=50, m=2, rate=0.05, bands=True, bootstrap=200, seed=4)
    other = tesk.windows(x, width=150, step=50, m=2, rate=0.05, bands=True, bootstrap=200, seed=5)
    plain = tesk.windows(x, width=150, step=50, m=2, rate=0.05)
    assert all(np.array_equal(plain[name], table[name]) for name in plain)
    for name in ("DET", "L", "LAM", "TT"):
        low, high = table[name + "_band_low"], table[name + "_band_high"]
        assert np.array_equal(low, again[name + "_band_low"]) and np.array_equal(high, again[name + "_band_high"])
        assert low.dtype == np.float32 and np.all(low == low[0]) and np.all(high == high[0]) and low[0] <= high[0]
        assert np.array_equal(table[name + "_outside"], (table[name] < low) | (table[name] > high))
    assert table["DET_band_low"][0] != other["DET_band_low"][0] or table["DET_band_high"][0] != other["DET_band_high"][0]
    # A sawtooth of period 19 has only lines as long as the window allows: DET is 1 in every resample.
    saw = (np.arange(2000) % 19).astype(np.float32)
    sawtooth = tesk.windows(saw, width=200, step=100, e=0.5, bands=True, bootstrap=50)
    assert np.all(sawtooth["DET_band_low"] == 1) and np.all(sawtooth["DET_band_high"] == 1)
    assert not sawtooth["DET_outside"].any()


@pytest.mark.parametrize("keywords, error, words", [
    (dict(bootstrap=100), ValueError, "bootstrap belongs to the bands; give bands=True"),
    (dict(seed=1), ValueError, "seed belongs to the bands"),
    (dict(bands=True, results=True), ValueError, "leave out results=True"),
    (dict(bands=True, alpha=1.5), ValueError, "alpha must lie in \\(0, 1\\)"),
    (dict(bands=True, bootstrap=0), ValueError, "at least 1 resample"),
    (dict(bands=True, band_sample="wide"), ValueError, "use pooled or window"),
    (dict(bands=True, bootstrap=2.5), TypeError, "bootstrap must be an int, not float"),
    (dict(bands=True, seed=-1), ValueError, "seed must be 0 or more"),
    (dict(bands="yes"), TypeError, "bands must be a bool, not str"),
])
def test_band_keywords_are_checked(keywords, error, words):
    with pytest.raises(error, match=words):
        tesk.windows(logistic(300), width=100, step=50, e=0.1, **keywords)


def test_plot_windows_shades_the_band_and_marks_the_windows_outside():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    table = tesk.windows(logistic(1200), width=150, step=50, m=2, rate=0.05, bands=True, band_sample="pooled",
                         bootstrap=100)
    det, rr = tesk.plot_windows(table, measures=("DET", "RR"))
    shaded = det.collections[0].get_paths()[0].vertices[:, 1]
    assert shaded.min() == pytest.approx(table["DET_band_low"][0]) and shaded.max() == pytest.approx(
        table["DET_band_high"][0])
    marked = [line for line in det.get_lines() if line.get_marker() == "o"][0]
    assert len(marked.get_xdata()) == table["DET_outside"].sum() > 0
    assert not rr.collections  # RR has no band


def test_the_groups_are_tested_as_networkx_and_plain_runs_measure_each_surrogate():
    nx = pytest.importorskip("networkx")
    x = logistic(150)
    table = tesk.significance(x, kind="ft", count=9, seed=2, m=2, e=0.2, more=True, network=True, paths=True)
    names = list(table["measure"])
    assert names[13:16] == ["T2", "W", "W_max"] and names[-4:] == ["degree_max", "path_length_connected",
                                                                   "path_length_all", "diameter"]
    series = tesk.surrogates(x, "ft", 9, seed=2)
    k = names.index("transitivity")
    values = np.array([nx.transitivity(tesk.network(s, m=2, e=0.2).graph()) for s in series])
    data = nx.transitivity(tesk.network(x, m=2, e=0.2).graph())
    assert table["value"][k] == pytest.approx(data, rel=1e-14)
    assert table["p"][k] == (1 + np.sum(values >= data)) / 10
    assert table["p_low"][k] == (1 + np.sum(values <= data)) / 10
    for q, name in ((0.025, "q025"), (0.5, "q50"), (0.975, "q975")):
        assert table[name][k] == pytest.approx(np.quantile(values, q), rel=1e-13)
    w = names.index("W")
    runs = np.array([tesk.rqa(s, m=2, e=0.2, more=True).W for s in series])
    assert table["value"][w] == tesk.rqa(x, m=2, e=0.2, more=True).W
    assert table["p_low"][w] == (1 + np.sum(runs <= table["value"][w])) / 10
    assert table["q50"][w] == np.quantile(runs, 0.5)
    with pytest.raises(ValueError, match="network=True"):
        tesk.significance(x, e=0.2, paths=True)
