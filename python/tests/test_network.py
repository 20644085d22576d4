"""tesk.network against igraph and networkx on the same graph: integer
counts exactly, doubles to the last bit where the formula is the same (the
networkx ratios of integer counts and its node-order mean), else to 1e-12."""
import numpy as np
import pytest

import tesk

igraph = pytest.importorskip("igraph")
nx = pytest.importorskip("networkx")


def series(n, columns=1, seed=0):
    return np.random.default_rng(seed).random((n, columns)).astype(np.float32)


def as_igraph(r):
    return igraph.Graph(n=r.nodes, edges=r.edges_array().tolist())


# (series, keywords): RP at a rate and a threshold, a wider Theiler window,
# the maximum norm over two columns, a joint network, order patterns.
CASES = [
    (series(2500), dict(rate=0.05)),
    (series(1200, seed=1), dict(e=0.05, m=3, w=4)),
    (series(1500, 2, seed=2), dict(e=0.15, norm="max")),
    (series(1000, seed=3), dict(e=0.2, m=2, kind="jrp", y=series(1000, seed=4))),
    (series(800, seed=5), dict(m=3, norm="op")),
]


@pytest.mark.parametrize("x, keywords", CASES)
def test_igraph_counts_the_same_network(x, keywords):
    r = tesk.network(x, **keywords)
    g = as_igraph(r)
    assert r.edges == g.ecount() and r.nodes == g.vcount()
    assert np.array_equal(r.degree, g.degree())
    assert r.degree_max == max(g.degree())
    assert np.array_equal(r.degree_distribution, np.bincount(g.degree()))
    triangles = np.bincount(np.array(g.list_triangles()).ravel(), minlength=r.nodes)
    assert np.array_equal(r.node_triangles, triangles)
    assert r.triangles == len(g.list_triangles())
    assert r.transitivity == pytest.approx(g.transitivity_undirected(), rel=1e-12, abs=0)
    assert r.global_clustering == pytest.approx(g.transitivity_avglocal_undirected(mode="zero"), rel=1e-12, abs=0)
    assert np.allclose(r.local_clustering, g.transitivity_local_undirected(mode="zero"), rtol=1e-12, atol=0)
    assert r.assortativity == pytest.approx(g.assortativity_degree(directed=False), rel=1e-12, abs=1e-15)
    assert r.density == pytest.approx(g.density(), rel=1e-15)
    # No number depends on the thread count.
    one = tesk.network(x, threads=1, **keywords)
    assert (one.edges, one.transitivity, one.global_clustering, one.assortativity) == (
        r.edges, r.transitivity, r.global_clustering, r.assortativity)
    assert np.array_equal(one.local_clustering, r.local_clustering)


@pytest.mark.parametrize("x, keywords", [CASES[1], CASES[3], (series(900, seed=8), dict(e=0.004))])
def test_igraph_finds_the_same_paths(x, keywords):
    r = tesk.network(x, paths=True, **keywords)
    g = as_igraph(r)
    assert r.path_length_connected == pytest.approx(g.average_path_length(unconn=True), rel=1e-12)
    assert r.diameter == g.diameter(unconn=True)
    closeness = np.array(g.closeness(), dtype=float)
    assert np.array_equal(np.isnan(r.closeness), np.isnan(closeness))
    assert np.allclose(r.closeness, closeness, rtol=1e-12, atol=0, equal_nan=True)
    assert np.allclose(r.betweenness, g.betweenness(directed=False), rtol=1e-12, atol=1e-9)
    distances = np.array(g.distances(), dtype=float)
    finite = np.isfinite(distances)
    assert r.path_length_all == pytest.approx(distances[finite].sum() / (r.nodes * (r.nodes - 1)), rel=1e-15)


def test_networkx_gives_the_same_bits():
    r = tesk.network(series(700, seed=6), e=0.08, m=2)
    g = r.graph()
    assert g.number_of_nodes() == r.nodes and g.number_of_edges() == r.edges
    assert r.density == nx.density(g)
    assert r.transitivity == nx.transitivity(g)
    assert r.global_clustering == nx.average_clustering(g)
    clustering = nx.clustering(g)
    assert [clustering[i] for i in range(r.nodes)] == list(r.local_clustering)
    assert r.assortativity == pytest.approx(nx.degree_assortativity_coefficient(g), rel=1e-12)


def test_clustering_off_keeps_the_degree_measures():
    x = series(600, seed=7)
    full, degrees = tesk.network(x, e=0.1), tesk.network(x, e=0.1, clustering=False)
    assert np.array_equal(full.degree, degrees.degree) and full.assortativity == degrees.assortativity
    assert np.isnan(degrees.transitivity) and len(degrees.node_triangles) == 0


def test_the_six_node_graph_of_the_peers():
    # Maximum-norm distances at most 9 on the edges 0-3, 0-4, 0-5, 1-2, 1-3,
    # 1-4, 2-4 and at least 10 elsewhere.
    x = np.array([[4, 11], [14, 13], [19, 17], [13, 5], [13, 17], [3, 13]], dtype=np.float32)
    r = tesk.network(x, e=9.5, norm="max")
    assert sorted(map(tuple, r.edges_array().tolist())) == [(0, 3), (0, 4), (0, 5), (1, 2), (1, 3), (1, 4), (2, 4)]
    assert list(r.degree) == [3, 3, 2, 2, 3, 1]
    assert r.transitivity == 3 / 11 and r.global_clustering == pytest.approx(5 / 18, rel=1e-15)
    assert r.assortativity == -9 / 19


def test_refusals_name_the_way_out():
    x = series(100)
    with pytest.raises(TypeError, match="needs a threshold"):
        tesk.network(x)
    with pytest.raises(ValueError, match="not both"):
        tesk.network(x, e=0.1, rate=0.05)
    with pytest.raises(ValueError, match="kind='jrp'"):
        tesk.network(x, series(100, seed=1), e=0.1)
    with pytest.raises(ValueError, match="e=0"):
        tesk.network(x, e=0)
