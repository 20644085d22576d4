"""Partial sweeps from Python: any split merges into one run; partials pickle
as their blob; what the library refuses raises ValueError."""
import functools
import pickle

import numpy as np
import pytest

import tesk


def series(n, seed):
    return np.random.RandomState(seed).rand(n).astype(np.float32)


@pytest.mark.parametrize("settings", [dict(m=3, e=0.2), dict(m=2, t=2, e=0.1, w=0, norm="min"),
                                      dict(m=3, norm="op", e=0.5)])
def test_any_split_merged_in_any_grouping_is_the_run(settings):
    x = series(700, 1)
    nemb = tesk.embedded_vectors(x, m=settings["m"], t=settings.get("t", 1))
    parts = [pickle.loads(pickle.dumps(tesk.sweep_range(x, first=a, end=b, threads=2, **settings)))
             for a, b in tesk.split_columns(nemb, 9)]
    left_first = functools.reduce(tesk.merge, parts)
    right_first = functools.reduce(lambda b, a: tesk.merge(a, b), reversed(parts))
    assert left_first == right_first
    assert tesk.finish(left_first).results_line() == tesk.rqa(x, **settings).results_line()
    np.testing.assert_array_equal(tesk.finish(left_first).histL, tesk.rqa(x, **settings).histL)


def test_refusals_are_value_errors_that_say_what_works():
    x = series(100, 2)
    a, b = tesk.sweep_range(x, first=0, end=40, e=0.1), tesk.sweep_range(x, first=40, end=100, e=0.1)
    with pytest.raises(ValueError, match="not adjacent"):
        tesk.merge(b, a)
    with pytest.raises(ValueError, match="thresholds"):
        tesk.merge(a, tesk.sweep_range(x, first=40, end=100, e=0.2))
    with pytest.raises(ValueError, match="not all 100"):
        tesk.finish(a)
    with pytest.raises(ValueError, match="0 or more"):
        tesk.sweep_range(x, first=0, end=10, e=-1)
    with pytest.raises(ValueError, match="Nemb = 100"):
        tesk.sweep_range(x, first=90, end=101, e=0.1)
    blob = a.to_bytes()
    assert tesk.Partial.from_bytes(blob) == a
    with pytest.raises(ValueError, match="checksum"):
        tesk.Partial.from_bytes(blob[:-9] + bytes([blob[-9] ^ 1]) + blob[-8:])
    with pytest.raises(ValueError, match="ends inside"):
        tesk.Partial.from_bytes(blob[:10])
    assert tesk.split_columns(10, 4) == [(0, 4), (4, 6), (6, 8), (8, 10)]


def forged(blob, **fields):
    """The blob with key fields replaced and its checksum made to match, as
    anyone can: the checksum catches corruption, not forgery."""
    offsets = dict(ncols=42, m=46, t=50)
    b = bytearray(blob)
    for name, value in fields.items():
        b[offsets[name]:offsets[name] + 4] = value.to_bytes(4, "little")
    h = 14695981039346656037
    for byte in b[:-8]:
        h = ((h ^ byte) * 1099511628211) % 2**64
    b[-8:] = h.to_bytes(8, "little")
    return bytes(b)


def test_forged_keys_count_their_data_points_or_are_refused_beyond_the_limit():
    x = series(40, 3)
    whole = tesk.sweep_range(x, first=0, end=40, e=0.2)
    # m = 2^30 stands for a series of 2^30 + 39 points (4 GiB as float32):
    # counted, not allocated.
    longer = tesk.finish(tesk.Partial.from_bytes(forged(whole.to_bytes(), m=2**30)))
    assert (longer.N, longer.Nemb, longer.nPoints) == (2**30 + 39, 40, whole.nPoints)
    for fields in (dict(m=2**30, ncols=2**11), dict(m=2**31 - 1, t=2**31 - 1, ncols=2**31 - 1)):
        with pytest.raises(ValueError, match="limit of 1099511627776 values"):
            tesk.Partial.from_bytes(forged(whole.to_bytes(), **fields))


def test_network_counts_merge_into_the_network_of_one_run():
    x = series(600, 5)
    nemb = tesk.embedded_vectors(x, m=2)
    parts = [pickle.loads(pickle.dumps(tesk.sweep_range(x, first=a, end=b, e=0.15, m=2, threads=2, network=True)))
             for a, b in tesk.split_columns(nemb, 5)]
    assert all(p.network for p in parts) and not tesk.sweep_range(x, first=0, end=10, e=0.15, m=2).network
    whole = functools.reduce(tesk.merge, parts)
    got, want = tesk.finish_network(whole), tesk.network(x, e=0.15, m=2)
    for name in ("nodes", "edges", "triangles", "triples", "degree_max", "density", "degree_mean",
                 "transitivity", "global_clustering", "assortativity", "transitivity_dimension"):
        assert getattr(got, name) == getattr(want, name), name
    for name in ("degree", "node_triangles", "local_clustering", "degree_distribution"):
        np.testing.assert_array_equal(getattr(got, name), getattr(want, name))
    assert tesk.finish(whole).results_line() == tesk.rqa(x, e=0.15, m=2).results_line()
    with pytest.raises(ValueError, match="no series"):
        got.edges_array()
    with pytest.raises(ValueError, match="network=True"):
        tesk.merge(parts[0], tesk.sweep_range(x, first=parts[0].end_column, end=nemb, e=0.15, m=2))
    with pytest.raises(ValueError, match="no network counts"):
        tesk.finish_network(tesk.sweep_range(x, first=0, end=nemb, e=0.15, m=2))
