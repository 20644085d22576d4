"""tesk.inter_system_network against the dense block adjacency
[[Rx - I, CRxy], [CRyx, Ry - I]] built with numpy (maximum norm: every
distance is exact in float32) and measured with networkx: integer counts
exactly, ratios to the last bit where the formula is the same."""
import numpy as np
import pytest

import tesk

nx = pytest.importorskip("networkx")


def embedded(s, m):
    return np.stack([s[k:len(s) - m + 1 + k] for k in range(m)], axis=1)


def block_graph(x, y, m, w, e, e2, e_cross):
    """Nodes ("x", i) and ("y", j); the cross plot keeps every pair."""
    X, Y = embedded(x, m), embedded(y, m)
    n = len(X)
    near = lambda a, b, t: np.abs(a[:, None, :] - b[None, :, :]).max(axis=2) < np.float32(t)
    apart = np.abs(np.subtract.outer(np.arange(n), np.arange(n))) >= max(w, 1)
    g = nx.Graph()
    g.add_nodes_from([("x", i) for i in range(n)] + [("y", i) for i in range(n)])
    for side, plot in (("x", near(X, X, e) & apart), ("y", near(Y, Y, e2) & apart)):
        g.add_edges_from(((side, i), (side, j)) for i, j in zip(*np.nonzero(np.triu(plot, 1))))
    g.add_edges_from((("x", i), ("y", j)) for i, j in zip(*np.nonzero(near(X, Y, e_cross))))
    return g, n


def cross(g, n, centre, other):
    """pyunicorn's cross_transitivity and cross_global_clustering(centre, other)."""
    triangles = triples = 0
    local = []
    for v in range(n):
        neighbours = [u for u in g[(centre, v)] if u[0] == other]
        k = len(neighbours)
        linked = g.subgraph(neighbours).number_of_edges()
        triangles += linked
        triples += k * (k - 1) // 2
        local.append(linked / (k * (k - 1) // 2) if k >= 2 else 0.0)
    return triangles, triples, local


def pair(n, seed, coupling):
    rng = np.random.default_rng(seed)
    x = rng.random(n).astype(np.float32)
    y = (coupling * np.roll(x, 2) + (1 - coupling) * rng.random(n)).astype(np.float32)
    return x, y


@pytest.mark.parametrize("keywords", [dict(m=1, w=1, e=0.05, e2=0.08, e_cross=0.06),
                                      dict(m=2, w=3, e=0.12, e2=0.1, e_cross=0.15)])
def test_the_dense_block_graph_gives_every_number(keywords):
    x, y = pair(300, 1, 0.6)
    r = tesk.inter_system_network(x, y, norm="max", **keywords)
    g, n = block_graph(x, y, keywords["m"], keywords["w"], keywords["e"], keywords["e2"], keywords["e_cross"])
    assert r.nodes == n
    assert r.cross_edges == sum(1 for a, b in g.edges if a[0] != b[0])
    assert r.cross_density == r.cross_edges / (n * n)
    for centre, other, suffix in (("x", "y", "xy"), ("y", "x", "yx")):
        triangles, triples, local = cross(g, n, centre, other)
        assert triangles > 0
        assert getattr(r, "cross_triangles_" + suffix) == triangles
        assert getattr(r, "cross_triples_" + suffix) == triples
        assert getattr(r, "cross_transitivity_" + suffix) == triangles / triples
        assert np.array_equal(getattr(r, "cross_clustering_" + suffix), local)
        assert getattr(r, "cross_global_clustering_" + suffix) == pytest.approx(np.mean(local), rel=1e-13)
        degrees = [sum(1 for u in g[(centre, v)] if u[0] == other) for v in range(n)]
        assert np.array_equal(getattr(r, "cross_degree_" + suffix), degrees)
    for side in ("x", "y"):
        own = g.subgraph([(side, i) for i in range(n)])
        assert getattr(r, side)["edges"] == own.number_of_edges()
        assert getattr(r, side)["transitivity"] == nx.transitivity(own)
        assert getattr(r, side)["global_clustering"] == pytest.approx(nx.average_clustering(own), rel=1e-13)
    one = tesk.inter_system_network(x, y, norm="max", threads=1, **keywords)
    assert (one.cross_transitivity_xy, one.cross_global_clustering_yx) == (
        r.cross_transitivity_xy, r.cross_global_clustering_yx)


def test_rates_are_each_plots_own():
    x, y = pair(400, 2, 0.5)
    r = tesk.inter_system_network(x, y, m=2, rate=0.05, rate2=0.08, rate_cross=0.03)
    assert r.e == tesk.threshold_for_rate(x, 0.05, m=2)
    assert r.e2 == tesk.threshold_for_rate(y, 0.08, m=2)
    assert r.cross_edges >= np.ceil(0.03 * r.nodes ** 2)
    fixed = tesk.inter_system_network(x, y, m=2, e=r.e, e2=r.e2, e_cross=r.e_cross)
    assert (fixed.cross_edges, fixed.cross_transitivity_yx, fixed.x, fixed.y) == (
        r.cross_edges, r.cross_transitivity_yx, r.x, r.y)


@pytest.mark.parametrize("keywords, error, words", [
    (dict(e=0.1), TypeError, "e_cross"),
    (dict(e_cross=0.1), TypeError, "e=..."),
    (dict(rate=0.1, rate2=0.1), TypeError, "rate_cross"),
    (dict(e=0.1, e_cross=0.1, rate=0.1), ValueError, "not both"),
    (dict(), TypeError, "thresholds"),
    (dict(e=0.1, e_cross=0.1, norm="op", m=3), ValueError, "three"),
])
def test_missing_or_contradictory_thresholds_are_named(keywords, error, words):
    x, y = pair(50, 3, 0.5)
    with pytest.raises(error) as raised:
        tesk.inter_system_network(x, y, **keywords)
    assert words in str(raised.value)


def test_the_second_series_has_the_first_ones_shape():
    x, y = pair(60, 4, 0.5)
    with pytest.raises(ValueError, match="one shape"):
        tesk.inter_system_network(x, np.stack([y, y], axis=1), e=0.1, e_cross=0.1)
    with pytest.raises((ValueError, TypeError)):
        tesk.inter_system_network(x, y[:50], e=0.1, e_cross=0.1)
