"""The analyses beyond one run equal the library's runs bit for bit: each
window is rqa on the data points it covers; tables have the companion
command's columns, float32 measures and int64 counts."""
import numpy as np
import pytest

import tesk

rng = np.random.default_rng(15)
phase = 0.2 * np.arange(400)
X = (np.sin(phase) + 0.1 * rng.standard_normal(400)).astype(np.float32)
Y = (np.sin(phase + 0.5) + 0.1 * rng.standard_normal(400)).astype(np.float32)
X2 = rng.standard_normal((300, 2)).astype(np.float32)

WINDOW_COLUMNS = ["first_vector", "last_vector", "first_point", "last_point", "threshold", "nPoints"]
MEASURE_COLUMNS = [attribute for _, attribute in tesk.RESULTS_COLUMNS]
COUNTS = {"first_vector", "last_vector", "first_point", "last_point", "nPoints", "L_max", "V_max"}


def check_table(table, rows):
    assert list(table) == WINDOW_COLUMNS + MEASURE_COLUMNS
    for name, values in table.items():
        assert values.shape == (rows,) and values.dtype == (np.int64 if name in COUNTS else np.float32), name


def bits(value):
    return np.float32(value).tobytes()


WINDOWS = [
    # series, rqa settings, width, step
    ("x", dict(m=3, e=0.4), 120, 50),    # step below width: windows overlap
    ("x", dict(m=2, t=3, e=0.3, norm="max", w=0), 90, 90),
    ("xy", dict(m=2, e=0.5), 100, 130),  # step above width: gaps
    ("xy", dict(m=2, e=0.6, kind="jrp", norm="manhattan", w=3, l=3, v=3), 80, 70),
    ("x2", dict(m=2, e=1.2, norm="l1"), 60, 45),
    ("x", dict(m=3, norm="op"), 100, 60),
]


@pytest.mark.parametrize("series, settings, width, step", WINDOWS, ids=range(len(WINDOWS)))
def test_each_window_is_rqa_on_its_cut_series(series, settings, width, step):
    x, y = {"x": (X, None), "xy": (X, Y), "x2": (X2, None)}[series]
    m, t = settings.get("m", 1), settings.get("t", 1)
    table = tesk.windows(x, y, width=width, step=step, **settings)
    nemb = len(x) - (m - 1) * t
    check_table(table, (nemb - width) // step + 1)
    results = tesk.windows(x, y, width=width, step=step, results=True, threads=3, **settings)
    for k, result in enumerate(results):
        first, last = table["first_point"][k], table["last_point"][k]
        assert (table["first_vector"][k], table["last_vector"][k]) == (k * step, k * step + width - 1)
        assert (first, last) == (k * step, k * step + width - 1 + (m - 1) * t)
        cut = tesk.rqa(x[first:last + 1], None if y is None else y[first:last + 1], **settings)
        assert result.results_line() == cut.results_line() and not result.has_estimators
        for h in ("histL", "histV", "histT1", "histT2", "cumhistL"):
            assert np.array_equal(getattr(result, h), getattr(cut, h))
        assert table["nPoints"][k] == cut.nPoints
        for name in MEASURE_COLUMNS:
            assert bits(table[name][k]) == bits(getattr(cut, name)), name
        assert bits(table["threshold"][k]) == bits(0.001 if settings.get("norm") == "op" else settings["e"])


def test_window_refusals():
    for arguments, words in [(dict(width=0, step=1, e=0.1), "window width 0 must be at least 1"),
                             (dict(width=10, step=0, e=0.1), "window step 0 must be at least 1"),
                             (dict(width=1000, step=1, e=0.1), "use a width of at most 400"), (dict(width=10, step=1), "e=... or"),
                             (dict(width=10, step=1, e=0.1, rate=0.1), "e=... or"),
                             (dict(width=10, step=1, e=-1.0), "0 or more")]:
        with pytest.raises(ValueError, match=words):
            tesk.windows(X, **arguments)
    for arguments, words in [(dict(e=[0.1, 0.2]), "e must be one number"), (dict(rate="0.05"), "rate must be one number")]:
        with pytest.raises(TypeError, match=words):
            tesk.windows(X, width=10, step=10, **arguments)
    with pytest.raises(ValueError, match="the estimators need a single run"):
        tesk.windows(X, width=100, step=100, e=0.3, results=True)[0].k2()


def test_tables_make_frames():
    pandas = pytest.importorskip("pandas")
    table = tesk.windows(X, width=100, step=100, m=2, e=0.3)
    frame = tesk.to_frame(table)
    assert isinstance(frame, pandas.DataFrame) and list(frame.columns) == list(table)
    assert frame["DET"].dtype == np.float32 and frame["L_max"].dtype == np.int64
    assert np.array_equal(frame["RR"].to_numpy(), table["RR"])


def test_results_make_frames_one_row_each_named_as_the_companion_commands_table():
    pytest.importorskip("pandas")
    results = tesk.rqa(X, m=2, e=[0.3, 0.1], w=2, l=3)
    frame = tesk.to_frame(results)
    assert list(frame.columns[:11]) == ["kind", "norm", "m", "t", "w", "lmin", "vmin", "threshold", "N", "Nemb",
                                        "nPoints"]
    assert list(frame.columns[11:]) == [attribute for _, attribute in tesk.RESULTS_COLUMNS]
    assert frame["threshold"].dtype == np.float32 and frame["L_max"].dtype == np.int64
    for row, result in zip(frame.itertuples(index=False), results):
        assert (row.kind, row.m, row.w, row.lmin, row.threshold, row.nPoints) == (
            "rp", 2, 2, 3, np.float32(result.e), result.nPoints)
        assert bits(row.DET) == bits(result.DET)
    assert tesk.to_frame(results[1]).equals(frame.iloc[[1]].reset_index(drop=True))
    with pytest.raises(TypeError, match="takes a table"):
        tesk.to_frame([results[0], 3])


SWEEPS = [
    # series, settings without a threshold
    ("x", dict(m=3)),
    ("x", dict(m=2, t=2, norm="max", w=0)),
    ("xy", dict(m=2, w=3)),
    ("xy", dict(m=2, kind="jrp", norm="manhattan")),
    ("x2", dict(m=2, norm="L1", w=-1)),
]


def series_of(name):
    return {"x": (X, None), "xy": (X, Y), "x2": (X2, None)}[name]


@pytest.mark.parametrize("series, settings", SWEEPS, ids=range(len(SWEEPS)))
def test_a_threshold_list_gives_the_runs_at_each_threshold(series, settings):
    x, y = series_of(series)
    thresholds = [0.5, 0.1, 1e-30, 0.5, np.inf, 0.25]  # any order, duplicates, a tiny one and infinity
    results = tesk.rqa(x, y, e=np.array(thresholds), l=3, **settings)
    assert len(results) == len(thresholds)
    for e, result in zip(thresholds, results):
        alone = tesk.rqa(x, y, e=e, l=3, **settings)
        assert result.results_line() == alone.results_line() and repr(result) == repr(alone)
        assert all(np.array_equal(getattr(result, h), getattr(alone, h))
                   for h in ("histL", "histV", "histT1", "histT2", "cumhistL"))
        assert not result.has_estimators and result.points is None
    assert tesk.rqa(x, y, e=(0.3,), **settings)[0].results_line() == tesk.rqa(x, y, e=0.3, **settings).results_line()


@pytest.mark.parametrize("series, settings", SWEEPS, ids=range(len(SWEEPS)))
def test_the_threshold_for_a_rate_is_the_smallest_that_reaches_it(series, settings):
    x, y = series_of(series)
    for rate in (0.02, 0.1, 0.5):
        e = tesk.threshold_for_rate(x, rate, y, **settings)
        run = tesk.rqa(x, y, e=e, **settings)
        wanted = int(np.ceil(rate * run.Nemb ** 2))
        assert run.nPoints >= wanted
        assert tesk.rqa(x, y, e=float(np.nextafter(np.float32(e), np.float32(0))), **settings).nPoints < wanted
        chosen = tesk.rqa(x, y, rate=rate, **settings)
        assert bits(chosen.e) == bits(e) and chosen.results_line() == run.results_line() and chosen.has_estimators


def test_a_list_of_rates_gives_the_runs_at_each_rate_from_one_sweep():
    rates = [0.1, 0.02, 0.1]
    results = tesk.rqa(X, rate=rates, m=2)
    assert [r.results_line() for r in results] == [tesk.rqa(X, rate=r, m=2).results_line() for r in rates]
    assert [bits(r.e) for r in results] == [bits(tesk.threshold_for_rate(X, r, m=2)) for r in rates]
    assert tesk.rqa(X, rate=np.array([0.05]), m=2)[0].results_line() == tesk.rqa(X, rate=0.05, m=2).results_line()


def test_a_threshold_from_the_spread_is_k_population_deviations():
    for x, k in ((X, 0.1), (X2, 0.25)):
        chosen = tesk.rqa(x, m=2, e_sd=k)
        assert bits(chosen.e) == bits(k * np.std(x.astype(np.float64)))
        assert chosen.results_line() == tesk.rqa(x, m=2, e=chosen.e).results_line()


@pytest.mark.parametrize("series, settings", SWEEPS, ids=range(len(SWEEPS)))
def test_correlation_sums_count_as_runs_do(series, settings):
    x, y = series_of(series)
    asked = [0.3, 0.05, 0.3, 0.0, 1.0]
    table = tesk.correlation_sum(x, y, thresholds=asked, **settings)
    ranged = tesk.correlation_sum(x, y, count=12, **settings)
    for t, rows in ((table, len(asked)), (ranged, 12)):
        assert list(t) == ["threshold", "nPoints", "RR", "C", "slope"]
        assert [t[c].dtype for c in t] == [np.float32, np.int64, np.float32, np.float64, np.float64]
        assert len(t["threshold"]) == rows and np.isnan(t["slope"][0])
        for e, n, rr in zip(t["threshold"], t["nPoints"], t["RR"]):
            if e == 0:  # a run refuses the threshold that counts no pair
                assert n == 0 and rr == 0
                continue
            run = tesk.rqa(x, y, e=float(e), **settings)
            assert n == run.nPoints and bits(rr) == bits(run.RR)
    assert np.array_equal(table["threshold"], np.float32(asked))
    assert np.all(np.diff(ranged["threshold"]) > 0)


def test_threshold_refusals():
    # The library's own messages pass through; the module's name what was wrong.
    for call, words in [(lambda: tesk.threshold_for_rate(X, 0.0), "rate"),
                        (lambda: tesk.threshold_for_rate(X, 1.5), "rate"),
                        (lambda: tesk.threshold_for_rate(X, 1.0, w=5), "use a rate of at most 0.9"),
                        (lambda: tesk.rqa(X, m=3, norm="op", rate=0.1), "fixed threshold"),
                        (lambda: tesk.rqa(X, m=3, norm="op", e_sd=0.1), "fixed threshold"),
                        (lambda: tesk.rqa(X, m=3, e=[0.1], norm="op"), "fixed threshold"),
                        (lambda: tesk.correlation_sum(X, thresholds=[]), "non-empty list"),
                        (lambda: tesk.correlation_sum(X, thresholds=[np.nan]), "threshold nan"),
                        (lambda: tesk.correlation_sum(X, count=1), "ask for 2 or more")]:
        with pytest.raises(ValueError, match=words):
            call()
