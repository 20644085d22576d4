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
    with pytest.raises(ValueError, match="the estimators need a single run"):
        tesk.windows(X, width=100, step=100, e=0.3, results=True)[0].k2()


def test_tables_make_frames():
    pandas = pytest.importorskip("pandas")
    table = tesk.windows(X, width=100, step=100, m=2, e=0.3)
    frame = tesk.to_frame(table)
    assert isinstance(frame, pandas.DataFrame) and list(frame.columns) == list(table)
    assert frame["DET"].dtype == np.float32 and frame["L_max"].dtype == np.int64
    assert np.array_equal(frame["RR"].to_numpy(), table["RR"])
