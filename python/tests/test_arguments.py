"""Every public function checks its arguments as Python's own functions do:
an unknown keyword names itself and the keyword meant, a wrong type says
which type is wanted, a missing argument is named; no message shows the data."""
import functools
import inspect

import numpy as np
import pytest

import tesk

# Data whose digits would show in a message that printed it.
x = np.sin(np.arange(500) * 0.1 + 0.123456789)
result = tesk.rqa(x, e=0.2, m=2)
partial = tesk.sweep_range(x, first=0, end=499, e=0.2)
net = tesk.network(x[:100], e=0.2)


def public_callables():
    """The package's functions and the public methods of its classes."""
    found = {}
    for name in tesk.__all__:
        item = getattr(tesk, name)
        if inspect.isclass(item):
            for method in dir(item):
                if not method.startswith("_") and callable(getattr(item, method)):
                    found["%s.%s" % (name, method)] = getattr(item, method)
        elif callable(item):
            found[name] = item
    return found


# What each call needs besides the keyword under test.
NEEDS = {
    "rqa": (x,), "windows": (x,), "threshold_for_rate": (x, 0.1), "correlation_sum": (x,), "lag_profile": (x,),
    "read_series": ("missing.txt",), "results_header": (), "split_columns": (10, 2), "embedded_vectors": (x,),
    "sweep_range": (x,), "merge": (partial, partial), "finish": (partial,), "finish_network": (partial,), "to_frame": ({},),
    "plot": (result,), "plot_windows": ({},), "Partial.from_bytes": (b"",), "Partial.to_bytes": (partial,),
    "Result.k2": (result,), "Result.d2": (result,), "Result.slopes": (result,), "Result.to_dict": (result,),
    "Result.results_line": (result,), "Result.matrix": (result,),
    "mutual_information": (x,), "autocorrelation": (x,), "false_nearest": (x,), "cao": (x,),
    "suggest_embedding": (x,), "dimension_estimate": (x,), "plot_embedding": ({},),
    "network": (x,), "Network.graph": (net,), "Network.edges_array": (net,),
    "surrogates": (x,), "significance": (x,), "rank_test": (0.5, [0.1, 0.9]),
}


@pytest.mark.parametrize("name", sorted(public_callables()))
def test_an_unknown_keyword_is_a_type_error_that_names_it(name):
    function = public_callables()[name]
    assert name in NEEDS, "add %s to NEEDS: every public function is checked" % name
    with pytest.raises(TypeError) as raised:
        function(*NEEDS[name], no_such_keyword=x)
    message = str(raised.value)
    assert "got an unexpected keyword argument 'no_such_keyword'" in message
    assert "0.123" not in message and len(message) < 200


rqa, windows = functools.partial(tesk.rqa, x), functools.partial(tesk.windows, x)
correlation_sum, sweep_range = functools.partial(tesk.correlation_sum, x), functools.partial(tesk.sweep_range, x)
threshold_for_rate = functools.partial(tesk.threshold_for_rate, x)


CALLS = [
    # call, keywords, the message
    (rqa, dict(m=2, threshold=0.1), "rqa() got an unexpected keyword argument 'threshold'. Did you mean 'e'?"),
    (rqa, dict(radius=0.1), "Did you mean 'e'?"),
    (rqa, dict(dim=2, e=0.1), "unexpected keyword argument 'dim'. Did you mean 'm'?"),
    (rqa, dict(dimension=2, e=0.1), "Did you mean 'm'?"),
    (rqa, dict(delay=2, e=0.1), "Did you mean 't'?"),
    (rqa, dict(tau=2, e=0.1), "Did you mean 't'?"),
    (rqa, dict(lag=2, e=0.1), "Did you mean 't'?"),
    (rqa, dict(theiler=2, e=0.1), "Did you mean 'w'?"),
    (rqa, dict(norn="max", e=0.1), "unexpected keyword argument 'norn'. Did you mean 'norm'?"),
    (rqa, dict(m=2.5, e=0.1), "m must be an int, not float"),
    (rqa, dict(m="3", e=0.1), "m must be an int, not str"),
    (rqa, dict(m=True, e=0.1), "m must be an int, not bool"),
    (rqa, dict(w=0.5, e=0.1), "w must be an int, not float"),
    (rqa, dict(norm=2, e=0.1), "norm must be a str, not int"),
    (rqa, dict(points="yes", e=0.1), "points must be a bool, not str"),
    (rqa, dict(threads=2.0, e=0.1), "threads must be an int, not float"),
    (rqa, dict(more=True, w_min=1.5, e=0.1), "w_min must be an int, not float"),
    (rqa, dict(more=True, border_white_lines="no", e=0.1), "border_white_lines must be a bool, not str"),
    (rqa, dict(more=True, trend_margin="0.1", e=0.1), "trend_margin must be a"),
    (rqa, dict(x=x, e=0.1), "rqa() got multiple values for argument 'x'"),
    (windows, dict(width=100, e=0.1), "windows() missing 1 required keyword-only argument: 'step'"),
    (windows, dict(e=0.1), "windows() missing 2 required keyword-only arguments: 'width' and 'step'"),
    (windows, dict(width=100.0, step=10, e=0.1), "width must be an int, not float"),
    (correlation_sum, dict(e=0.1), "correlation_sum() got an unexpected keyword argument 'e'. Did you mean "
                                        "'thresholds'?"),
    (correlation_sum, dict(count=2.5), "count must be an int, not float"),
    (threshold_for_rate, dict(rate="0.1"), "rate must be a number, not str"),
    (sweep_range, dict(first=0), "sweep_range() missing 2 required keyword-only arguments: 'end' and 'e'"),
    (tesk.merge, dict(a=partial, b=x), "b must be a tesk.Partial, not ndarray"),
    (tesk.finish, dict(whole=result), "whole must be a tesk.Partial, not Result"),
    (tesk.Partial.from_bytes, dict(blob="text"), "blob must be a bytes, not str"),
    (result.k2, dict(quite=True), "k2() got an unexpected keyword argument 'quite'. Did you mean 'quiet'?"),
    (result.results_line, dict(delimiter=1), "delimiter must be a str, not int"),
    (tesk.split_columns, dict(Nemb=10), "split_columns() missing 1 required positional argument: 'count'"),
]


@pytest.mark.parametrize("call, keywords, words", CALLS, ids=[c[2][:50] for c in CALLS])
def test_mistakes_name_their_cause(call, keywords, words):
    with pytest.raises(TypeError) as raised:
        call(**keywords)
    assert words in str(raised.value)
    assert "0.123" not in str(raised.value)


def test_too_many_positional_arguments_are_counted_as_python_counts_them():
    with pytest.raises(TypeError, match=r"^rqa\(\) takes from 1 to 2 positional arguments but 3 were given$"):
        tesk.rqa(x, x, x)


def test_numpy_scalars_and_ints_are_taken_where_python_takes_them():
    same = tesk.rqa(x, m=np.int64(2), e=np.float32(0.2), points=np.bool_(False), w=np.uint8(1))
    assert same.results_line() == result.results_line()
    assert tesk.rqa(x, m=2, e=0.2, points=1).points is not None


def test_a_partial_compared_with_something_else_is_unequal():
    assert partial == tesk.sweep_range(x, first=0, end=499, e=0.2) and partial != "blob" and not partial == 5


def test_help_shows_the_signature():
    assert str(inspect.signature(tesk.windows)).startswith("(x, y=None, *, width, step, m=1, t=1")
    assert str(inspect.signature(tesk.read_series)) == "(path, delimiter='\\t')"
