"""The module's measures, histograms and points equal what the command line writes."""
import math

import numpy as np
import pytest

import tesk
from conftest import EXAMPLES, write_series


def logistic(n, x=0.3):
    values = []
    for _ in range(n):
        x = 4.0 * x * (1.0 - x)
        values.append(x)
    return np.array(values, dtype=np.float32)


rng = np.random.default_rng(7)
phase = 0.25 * np.arange(300)
SERIES = {
    "logistic": logistic(300),
    "sine": np.sin(phase).astype(np.float32),
    "sine_noisy": (np.sin(phase + 0.4) + 0.1 * rng.standard_normal(300)).astype(np.float32),
    "noise_2col": rng.standard_normal((200, 2)).astype(np.float32),
}

CASES = [
    # name, first series, second series, settings of rqa (and of the command line)
    ("defaults", "logistic", None, dict(e=1.0)),
    ("rp euclidean", "logistic", None, dict(m=3, e=0.1)),
    ("rp max, delay", "sine", None, dict(m=2, t=3, e=0.2, norm="max")),
    ("rp min, two columns, Theiler window", "noise_2col", None, dict(m=2, e=1.5, norm="min", w=3)),
    ("rp order patterns", "logistic", None, dict(m=3, norm="op")),
    ("line lengths 3 and 4", "sine", None, dict(m=2, e=0.3, l=3, v=4)),
    ("no recurrence point", "noise_2col", None, dict(m=2, e=1e-30)),
    ("crp", "sine", "sine_noisy", dict(m=2, e=0.3)),
    ("crp order patterns", "sine", "sine_noisy", dict(m=3, norm="op")),
    ("jrp", "sine", "sine_noisy", dict(m=2, e=0.4, kind="jrp")),
    ("distance plot", "sine", None, dict(m=2, e=-1.0)),
]

# The bundled example series, read with the command line's reader.
EXAMPLE_CASES = [
    ("logistic.txt", None, dict(m=3, e=0.1)),
    ("lorenz_x.txt", None, dict(m=3, t=5, e=2.0)),
    ("lorenz_xy.txt", None, dict(m=2, e=2.0, norm="max")),
    ("noisy_sine.txt", None, dict(m=2, e=0.3)),
    ("sine_a.txt", "sine_b.txt", dict(m=2, e=0.3)),
    ("sine_a.txt", "sine_b.txt", dict(m=2, e=0.3, kind="jrp")),
]

RATIO_COLUMNS = {"DET_RR", "LAM_DET", "DIV"}
COUNT_COLUMNS = {"L_max", "V_max"}


def formatted(result):
    """The results line's fields from the Python floats, by the rules of the file."""
    fields = []
    for _, attribute in tesk.RESULTS_COLUMNS:
        value = getattr(result, attribute)
        assert isinstance(value, int if attribute in COUNT_COLUMNS else float)
        if attribute in COUNT_COLUMNS:
            fields.append("%d" % value)
        elif attribute in RATIO_COLUMNS and math.isnan(value):
            fields.append("NaN")
        else:
            fields.append("%.6g" % value)
    return fields


def same_float(a, b):
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


def quotient(numerator, divisor):
    """Single-precision quotient, NaN where the divisor is not greater than 0."""
    return float(np.float32(numerator) / np.float32(divisor)) if divisor > 0 else math.nan


def share(h, k):
    lengths = np.arange(len(h))
    total = int((lengths * h).sum())
    return 0.0 if total <= 0 else quotient(int((lengths * h)[k:].sum()), total)


def mean_length(h, k):
    lengths = np.arange(len(h))
    count = int(h[k:].sum())
    return 0.0 if count <= 0 else quotient(int((lengths * h)[k:].sum()), count)


def check_against(result, run, cumulative_run, settings):
    header, line = run["results"]
    assert header == tesk.results_header()
    assert line == result.results_line()
    assert formatted(result) == line.rstrip("\n").split("\t")

    # The floats themselves: ratios as the file forms them, and the line
    # measures recomputed plainly from the histograms.
    assert same_float(result.DET_RR, quotient(result.DET, result.RR))
    assert same_float(result.LAM_DET, quotient(result.LAM, result.DET))
    l, v = settings.get("l", 2), settings.get("v", 2)
    if not result.distance_plot:
        assert result.DET == share(result.histL, l) and result.L == mean_length(result.histL, l)
        assert result.LAM == share(result.histV, v) and result.TT == mean_length(result.histV, v)

    histograms = [result.histL, result.histV, result.cumhistL, result.histT1, result.histT2]
    if result.distance_plot:
        assert all(h.size == 0 for h in histograms)
        assert run["histogram"].size == 0 and cumulative_run["histogram"].size == 0
    else:
        assert all(h.dtype == np.int64 and h.shape == (result.Nemb + 1,) for h in histograms)
        lengths = np.arange(1, result.Nemb + 1)
        np.testing.assert_array_equal(run["histogram"], np.column_stack([lengths, result.histL[1:]]))
        np.testing.assert_array_equal(cumulative_run["histogram"], np.column_stack([lengths, result.cumhistL[1:]]))

    values = result.distances if result.distance_plot else np.ones(result.nPoints, dtype=np.float32)
    assert result.points.shape == (result.nPoints, 2)
    expected = ["%d %d %.6g" % (i + 1, j + 1, d) for (i, j), d in zip(result.points, values)]
    assert run["points"] == expected


@pytest.mark.parametrize("name, first, second, settings", CASES, ids=[c[0] for c in CASES])
def test_small_cases_equal_command_line(command_line, tmp_path, name, first, second, settings):
    x = SERIES[first]
    y = SERIES[second] if second else None
    x_file = write_series(tmp_path / "x.txt", x)
    y_file = write_series(tmp_path / "y.txt", y) if second else None
    result = tesk.rqa(x, y, points=True, **settings)
    check_against(result, command_line.run(x_file, y_file, settings, points=True),
                  command_line.run(x_file, y_file, settings, cumulative=True), settings)


@pytest.mark.parametrize("first, second, settings", EXAMPLE_CASES,
                         ids=["%s %s" % (c[0], c[2].get("kind", "")) for c in EXAMPLE_CASES])
def test_bundled_examples_equal_command_line(command_line, first, second, settings):
    x = tesk.read_series(EXAMPLES / first)
    y = tesk.read_series(EXAMPLES / second) if second else None
    result = tesk.rqa(x, y, points=True, **settings)
    y_file = EXAMPLES / second if second else None
    check_against(result, command_line.run(EXAMPLES / first, y_file, settings, points=True),
                  command_line.run(EXAMPLES / first, y_file, settings, cumulative=True), settings)


def test_read_series_reads_like_the_command_line(tmp_path):
    # Four-digit decimals are rounded to the same float32 by any correct route.
    for name in ("logistic.txt", "lorenz_xy.txt"):
        expected = np.loadtxt(EXAMPLES / name).astype(np.float32)
        np.testing.assert_array_equal(tesk.read_series(EXAMPLES / name), expected)
    (tmp_path / "header.txt").write_text("1.5\t2\n3\t4\n5\n")
    np.testing.assert_array_equal(tesk.read_series(tmp_path / "header.txt"), [[1.5, 2], [3, 4]])
    (tmp_path / "stop.txt").write_text("1\n2\nthree\n4\n")
    with pytest.warns(UserWarning, match="stopped reading .*stop.txt"):
        np.testing.assert_array_equal(tesk.read_series(tmp_path / "stop.txt"), [1, 2])


def test_inputs_are_converted_to_float32():
    x = SERIES["logistic"]
    reference = tesk.rqa(x, m=2, e=0.1).to_dict()
    wide = x.astype(np.float64)
    unaligned = np.zeros(4 * len(x) + 1, dtype=np.uint8)[1:].view(np.float32)
    unaligned[:] = x
    for same in (wide, list(wide), x.astype(">f4"), np.repeat(x, 2)[::2], x.reshape(-1, 1), unaligned):
        assert tesk.rqa(same, m=2, e=0.1).to_dict() == reference
    counts = np.arange(50) % 7
    assert tesk.rqa(counts, e=1.5).to_dict() == tesk.rqa(counts.astype(np.float32), e=1.5).to_dict()


def test_names_are_case_insensitive_and_defaults_are_the_command_lines():
    x, y = SERIES["sine"], SERIES["sine_noisy"]
    assert tesk.rqa(x, norm="MAX", e=0.2).to_dict() == tesk.rqa(x, norm="max", e=0.2).to_dict()
    assert tesk.rqa(x, y, kind="JRP", e=1.0).kind == "jrp"
    assert tesk.rqa(x, y, e=1.0).kind == "crp" and tesk.rqa(x, e=1.0).kind == "rp"
    defaults = tesk.rqa(x, m=1, t=1, e=1.0, w=1, l=2, v=2, norm="euclidean", kind="rp").to_dict()
    assert tesk.rqa(x, e=1.0).to_dict() == defaults


def test_result_object():
    r = tesk.rqa(SERIES["sine"], m=2, e=0.3)
    d = r.to_dict()
    assert list(d)[-14:] == [attribute for _, attribute in tesk.RESULTS_COLUMNS]
    assert d["nPoints"] == r.nPoints and d["m"] == 2 and d["kind"] == "rp"
    assert [c for c, _ in tesk.RESULTS_COLUMNS] == tesk.results_header().rstrip("\n").split("\t")
    assert repr(r).startswith("<tesk.Result rp euclidean m=2 t=1 e=0.3") and "DET=%.6g" % r.DET in repr(r)
    assert r.points is None and r.distances is None
    with pytest.raises(ValueError):
        r.histL[1] = 0  # a view of the object's own histogram
    assert tesk.rqa(SERIES["sine"], m=2, e=0.3, points=True).distances is None


def test_estimators_print_as_the_library_does(capfd):
    r = tesk.rqa(SERIES["sine"], m=2, e=0.3)
    k2 = r.k2()
    out = capfd.readouterr().out
    assert out.startswith("smallest dx=") and "startpoint=" in out and "endpoint=" in out
    assert isinstance(k2, float) and math.isfinite(k2)
    slopes = r.slopes()
    out = capfd.readouterr().out
    assert slopes.dtype == np.float32 and len(slopes) == out.count("Estimate step e=") in (10, 11)
    assert out.splitlines()[0] == "Estimate step e=0.030"
    assert isinstance(r.d2(), float) and capfd.readouterr().out.startswith("smallest dx=")
