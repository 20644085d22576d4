"""tesk.surrogates(kind='twin') and tesk.significance(kind='twin'): the sawtooth
oracle, whole rows of a 2-d series, the rank test recomputed from plain runs on
the same surrogates, and the keywords that belong to twin surrogates."""
import numpy as np
import pytest

import tesk


def logistic(n, r=3.6, start=0.3):
    x, v = np.empty(n), start
    for i in range(n):
        v = r * v * (1.0 - v)
        x[i] = v
    return x.astype(np.float32)


def test_a_sawtooth_gives_phase_shifted_copies_between_restarts():
    period = 20
    saw = (np.arange(400) % period / period).astype(np.float32)
    for s in tesk.surrogates(saw, "twin", 4, seed=2, m=2, e=0.01):
        assert set(np.unique(s)) <= set(np.unique(saw))
        steps = np.isclose((s[1:] - s[:-1]) % 1.0, 1.0 / period) | np.isclose(s[1:] - s[:-1], 1.0 / period - 1.0)
        assert steps.mean() > 0.97  # only a restart off the end breaks the sawtooth
    two = np.column_stack([saw, -saw])
    rows = tesk.surrogates(two, "twin", 2, seed=2, m=2, e=0.01)
    assert rows.shape == (2, 400, 2) and np.array_equal(rows[1][:, 1], -rows[1][:, 0])


def test_the_rank_test_equals_plain_runs_on_the_same_surrogates():
    x = logistic(500)
    table = tesk.significance(x, kind="twin", count=9, seed=3, m=2, e=0.03, twin_distance=5, threads=3)
    made = tesk.surrogates(x, "twin", 9, seed=3, m=2, e=0.03, twin_distance=5)
    assert not np.array_equal(made[0], x[: len(made[0])])
    det = list(table["measure"]).index("DET")
    values = np.array([tesk.rqa(s, m=2, e=0.03).DET for s in made], dtype=np.float64)
    data = tesk.rqa(x, m=2, e=0.03).DET
    assert table["value"][det] == data
    assert table["p"][det] == (1 + np.sum(values >= data)) / 10
    assert table["p_low"][det] == (1 + np.sum(values <= data)) / 10
    # The same seed, the same surrogates, whatever the thread count.
    assert np.array_equal(made, tesk.surrogates(x, "twin", 9, seed=3, m=2, e=0.03, twin_distance=5, threads=1))


@pytest.mark.parametrize("call, error, words", [
    (lambda x: tesk.surrogates(x, "shuffle", e=0.1), ValueError, "e belongs to kind 'twin'"),
    (lambda x: tesk.surrogates(x, "shuffle", m=3), ValueError, "m belongs to kind 'twin'"),
    (lambda x: tesk.surrogates(x, "ft", t=2), ValueError, "t belongs to kind 'twin'"),
    (lambda x: tesk.surrogates(x, "block", block_length=4, norm="max"), ValueError, "norm belongs to kind 'twin'"),
    (lambda x: tesk.surrogates(x, "ft", twin_distance=3), ValueError, "twin_distance belongs to kind 'twin'"),
    (lambda x: tesk.surrogates(x, "twin", m=2), ValueError, "give one threshold e=... or one recurrence rate"),
    (lambda x: tesk.surrogates(x, "twin", e=0.1, twin_distance=-1), ValueError, "0 or more"),
    (lambda x: tesk.surrogates(x, "twin", e=0.1, twin_distance=2.5), ValueError, "whole number"),
    (lambda x: tesk.significance(x, kind="shuffle", e=0.1, twin_distance=3), ValueError, "belongs to kind 'twin'"),
])
def test_twin_keywords_are_checked(call, error, words):
    with pytest.raises(error, match=words):
        call(logistic(100))
