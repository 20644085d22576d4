"""Bad input raises ValueError or TypeError with a message that says what would work."""
import numpy as np
import pytest

import tesk

ones = np.ones(10, dtype=np.float32)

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
    (dict(x=ones, e=0.1, rate=0.05), ValueError, "give one of e=..., rate=... and e_sd=..."),
    (dict(x=ones, e=float("nan")), ValueError, "threshold nan counts no pair; give a number"),
    (dict(x=ones, e_sd=-0.1), ValueError, "e_sd -0.1 is no number of standard deviations above 0; give one as e_sd=0.1"),
    (dict(x=ones, e_sd=0), ValueError, "e_sd 0 is no number of standard deviations above 0"),
    (dict(x=ones, e_sd=float("inf")), ValueError, "e_sd inf is no number"),
    (dict(x=ones, threads=-1), ValueError, "threads must be 0"),
    (dict(x=ones, rate=[0.05, 0.1]), TypeError, "rate must be one number, as rate=0.05"),
    (dict(x=ones, e_sd="0.1"), TypeError, "e_sd must be one number, as e_sd=0.1"),
]


@pytest.mark.parametrize("arguments, exception, words", ERRORS, ids=[e[2][:40] for e in ERRORS])
def test_bad_input_is_refused(arguments, exception, words):
    with pytest.raises(exception) as raised:
        tesk.rqa(**arguments)
    assert words in str(raised.value)


def test_bad_series_files_are_refused(tmp_path):
    with pytest.raises(FileNotFoundError):
        tesk.read_series(tmp_path / "missing.txt")
    (tmp_path / "words.txt").write_text("time\tvalue\n")
    with pytest.raises(ValueError, match="length of data is zero: .*words.txt holds no number"):
        tesk.read_series(tmp_path / "words.txt")
    (tmp_path / "empty_line.txt").write_text("\n1\n")
    with pytest.raises(ValueError, match="has no field to count the columns by"):
        tesk.read_series(tmp_path / "empty_line.txt")
