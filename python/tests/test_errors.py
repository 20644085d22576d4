"""Bad input raises ValueError or TypeError with a message that says what would work."""
import numpy as np
import pytest

import tesk

ones = np.ones(10, dtype=np.float32)
sine = np.sin(np.arange(60) * 0.3)

ERRORS = [
    # keyword arguments of rqa, exception, words of the message
    (dict(x=np.array([1.0, np.nan, 2.0])), ValueError, "1 value(s) that are NaN or infinite as float32, the first at data point 1"),
    (dict(x=np.array([0.0, 1e300])), ValueError, "NaN or infinite as float32"),
    (dict(x=ones, y=np.array([1.0] * 9 + [np.inf])), ValueError, "y holds 1 value(s) that are NaN or infinite"),
    (dict(x=np.array([], dtype=np.float32)), ValueError, "length of data is zero"),
    (dict(x=np.zeros((0, 2))), ValueError, "length of data is zero"),
    (dict(x=np.zeros((5, 0))), ValueError, "no column; pass at least one column"),
    (dict(x=np.zeros((2, 2, 2))), ValueError, "has shape (2, 2, 2); pass an array of shape (N,) or (N, columns)"),
    (dict(x=np.float32(1.0)), ValueError, "has shape (); pass an array of shape (N,)"),
    (dict(x=np.array([1 + 2j])), TypeError, "dtype complex128; pass real numbers: a float32, float64 or integer array"),
    (dict(x=np.array(["1.5"])), TypeError, "pass real numbers"),
    (dict(x=np.array([True, False])), TypeError, "dtype bool"),
    (dict(x=None), TypeError, "dtype object"),
    (dict(x=ones, y=np.ones(9)), ValueError, "length of input data series does not match: x has 10 data points, y has 9"),
    (dict(x=np.ones((10, 2)), y=np.ones((10, 1))), ValueError, "number of columns in input data series does not match"),
    (dict(x=ones, m=0), ValueError, "m = 0"),
    (dict(x=ones, t=-1), ValueError, "t = -1"),
    (dict(x=ones, m=4, t=4), ValueError, "fewer than the 13 that one embedded vector of m = 4 and t = 4 spans"),
    (dict(x=np.ones((10, 4)), m=3, norm="op"), ValueError, "use a smaller m or fewer columns"),
    (dict(x=ones, norm="l2"), ValueError, "unknown norm 'l2'; use 'euclidean', 'max', 'manhattan' (or 'min', 'l1') or 'op'"),
    (dict(x=ones, norm="eucl"), ValueError, "unknown norm 'eucl'"),
    (dict(x=ones, kind="xrp"), ValueError, "unknown kind 'xrp'; use 'rp', 'crp' or 'jrp'"),
    (dict(x=ones, kind="JRP"), ValueError, "kind 'jrp' needs a second series y"),
    (dict(x=ones, y=ones, kind="rp"), ValueError, "drop y, or use kind 'crp' or 'jrp'"),
    (dict(x=ones, kind=2), TypeError, "kind must be a name"),
    (dict(x=ones, m=2.5), TypeError, "m must be an int, not float"),
    (dict(x=ones, e="0.1"), TypeError, "e must be a number or a list of numbers, not a string"),
    (dict(x=ones, e=[0.1, 0.2], points=True), ValueError, "points=True needs one threshold"),
    (dict(x=ones, e=[]), ValueError, "non-empty list"),
    (dict(x=ones, e=[0.1, -1.0]), ValueError, "threshold -1 has no recurrence to count"),
    (dict(x=ones, e=0.1, rate=0.05), ValueError, "give one of e=..., rate=..., e_sd=... and neighbours=..."),
    (dict(x=ones, e=float("nan")), ValueError, "threshold nan counts no pair; give a number"),
    (dict(x=ones, e_sd=-0.1), ValueError, "e_sd -0.1 is no number of standard deviations above 0; give one as e_sd=0.1"),
    (dict(x=ones, e_sd=0), ValueError, "e_sd 0 is no number of standard deviations above 0"),
    (dict(x=ones, e_sd=float("inf")), ValueError, "e_sd inf is no number"),
    (dict(x=ones, threads=-1), ValueError, "threads must be 0"),
    (dict(x=ones, e_sd="0.1"), TypeError, "e_sd must be one number, as e_sd=0.1"),
    # No threshold that suits every series: one must be given, as the command line asks for one.
    (dict(x=sine), TypeError, "rqa() needs a threshold: give e=... in the units of x, rate=... "),
    (dict(x=np.ones((3, 500)), e=0.1), ValueError, "x has shape (3, 500), more columns than data points; a series "
                                                   "is one row per data point: pass x.T"),
    (dict(x=sine, y=np.ones((2, 60)), e=0.1), ValueError, "pass y.T"),
    (dict(x=sine, e=0), ValueError, "e=0 counts no pair (a pair recurs when its distance is below e); give a "
                                    "threshold above 0"),
    (dict(x=sine, e=1e-50), ValueError, "e=1e-50 rounds to 0 as a float32 and counts no pair"),
    (dict(x=sine, e=[0.1, 0.0]), ValueError, "e holds 0, which counts no pair"),
    (dict(x=ones, e_sd=0.1), ValueError, "e_sd=0.1 gives the threshold 0, as x is constant (its standard deviation "
                                         "is 0)"),
    (dict(x=np.array([0, 3e38] * 5), m=2, e=0.1), ValueError, "could exceed the largest float"),
    (dict(x=sine, rate=[0.1, 2]), ValueError, "the recurrence rate 2 is not a share of the pairs"),
]


@pytest.mark.parametrize("arguments, exception, words", ERRORS, ids=[e[2][:40] for e in ERRORS])
def test_bad_input_is_refused(arguments, exception, words):
    with pytest.raises(exception) as raised:
        tesk.rqa(**arguments)
    assert words in str(raised.value)


def test_library_refusals_speak_of_the_argument_not_of_a_library_function():
    for call in (lambda: tesk.rqa(sine, rate=2), lambda: tesk.threshold_for_rate(sine, 1.0, w=5),
                 lambda: tesk.rqa(sine, rate=[0.1, 1.5])):
        with pytest.raises(ValueError) as raised:
            call()
        assert "thresholdForRate" not in str(raised.value) and "rate" in str(raised.value)


def test_windows_refuse_what_rqa_refuses():
    with pytest.raises(ValueError, match="e=0 counts no pair in any window"):
        tesk.windows(sine, width=20, step=10, e=0)
    with pytest.raises(ValueError, match="more columns than data points"):
        tesk.windows(np.ones((2, 60)), width=20, step=10, e=0.1)
    with pytest.raises(ValueError, match="could exceed the largest float"):
        tesk.windows(np.array([0, 3e38] * 30), width=20, step=10, e=0.1)


def test_bad_series_files_are_refused(tmp_path):
    with pytest.raises(FileNotFoundError):
        tesk.read_series(tmp_path / "missing.txt")
    (tmp_path / "words.txt").write_text("time\tvalue\n")
    with pytest.raises(ValueError, match="length of data is zero: .*words.txt holds no number"):
        tesk.read_series(tmp_path / "words.txt")
    (tmp_path / "empty_line.txt").write_text("\n1\n")
    with pytest.raises(ValueError, match="has no field to count the columns by"):
        tesk.read_series(tmp_path / "empty_line.txt")


def test_ties_that_carry_a_rate_far_past_itself_are_said():
    # Four equal values among ten: any threshold above 0 counts their 12 pairs.
    tied = np.array([1, 1, 1, 1, 2, 3, 4, 5, 6, 7], dtype=np.float32)
    said = "rate=0.05 asks for 5 pairs, but many pairs lie at one distance: the smallest threshold that reaches them, 1e-45, counts 12"
    for call in (lambda: tesk.rqa(tied, rate=0.05), lambda: tesk.rqa(tied, rate=[0.05]),
                 lambda: tesk.network(tied, rate=0.05), lambda: tesk.lag_profile(tied, max_lag=2, rate=0.05)):
        with pytest.warns(RuntimeWarning, match=said.replace("(", r"\(")):
            call()
    logistic = tesk.read_series(str(__import__("pathlib").Path(__file__).parents[2] / "examples" / "logistic.txt"))
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert tesk.rqa(logistic, m=3, rate=0.05).nPoints == 49802


def test_a_first_column_of_times_is_said():
    values = np.array([3, 1, 2, 5, 4, 0], dtype=np.float32)
    timed = np.column_stack([np.arange(6) * 0.1 + 0.1, values])
    with pytest.warns(RuntimeWarning, match=r"x\[:, 0\] rises by 0.1 from each data point to the next, as a time "
                                            r"or index column does, and is taken into every vector; pass x\[:, 1:\]"):
        tesk.rqa(timed, e=0.5)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        tesk.rqa(np.column_stack([values, np.arange(6)]), e=0.5)   # a ramp in another column is a column
        tesk.rqa(values, e=0.5)
