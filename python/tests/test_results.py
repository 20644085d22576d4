"""Results travel (pickle, deepcopy) whole, give their matrix, and their
estimators write through sys.stdout or not at all; the helpers that need other
packages say which."""
import contextlib
import copy
import io
import math
import pickle
import subprocess
import sys

import numpy as np
import pytest

import tesk

rng = np.random.default_rng(18)
phase = 0.3 * np.arange(240)
X = (np.sin(phase) + 0.05 * rng.standard_normal(240)).astype(np.float32)
Y = (np.cos(phase) + 0.05 * rng.standard_normal(240)).astype(np.float32)

RUNS = [
    # rqa arguments
    dict(x=X, m=2, e=0.3),
    dict(x=X, y=Y, m=2, e=0.4, w=0, points=True),
    dict(x=X, y=Y, m=3, e=0.5, kind="jrp", norm="max", points=True),
    dict(x=X, m=3, norm="op", w=4),
    dict(x=X[:80], m=2, e=-1.0, w=3, points=True),
]


def everything(r):
    """What a result holds, NaN-safe: repr, results line, histograms, points."""
    arrays = [r.histL, r.histV, r.cumhistL, r.histT1, r.histT2]
    arrays += [a for a in (r.points, r.distances) if a is not None]
    return repr(r), r.results_line(), r.to_dict().keys(), [a.tobytes() for a in arrays], r.distance_plot


def estimates(r):
    """The estimators' values (as bits) and their text."""
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        values = [r.k2(), r.d2(), r.slopes()]
    return np.array(values[:2], dtype=np.float32).tobytes(), values[2].tobytes(), out.getvalue()


@pytest.mark.parametrize("arguments", RUNS, ids=range(len(RUNS)))
def test_results_pickle_and_copy_whole(arguments):
    r = tesk.rqa(**arguments)
    for other in (pickle.loads(pickle.dumps(r)), copy.deepcopy(r), copy.copy(r)):
        assert type(other) is tesk.Result and everything(other) == everything(r)
        assert other.has_estimators and estimates(other) == estimates(r)


def test_a_pickled_result_needs_no_sweep():
    # Unpickled in a fresh interpreter whose rqa would fail: nothing runs again.
    r = tesk.rqa(X, m=2, e=0.3)
    script = ("import pickle, sys, tesk\n"
              "tesk._tesk.rqa = tesk.rqa = None\n"
              "r = pickle.loads(sys.stdin.buffer.read())\n"
              "print(r.results_line(), end='')\n")
    done = subprocess.run([sys.executable, "-c", script], input=pickle.dumps(r), capture_output=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.decode() == r.results_line()
    with pytest.raises(ValueError, match="not the state of a tesk.Result of this version"):
        tesk.Result.__new__(tesk.Result).__setstate__((0,))


def test_counts_are_ints():
    r = tesk.rqa(X, m=2, e=0.3)
    d = r.to_dict()
    for name in ("L_max", "V_max", "nPoints", "N", "Nemb"):
        assert type(getattr(r, name)) is int and type(d[name]) is int
    assert type(r.DET) is float and type(d["DET"]) is float


def test_estimator_text_goes_through_sys_stdout_or_nowhere(capfd):
    r = tesk.rqa(X, m=2, e=0.3)
    value, slopes, text = estimates(r)
    assert capfd.readouterr().out == ""  # all of it went through sys.stdout
    lines = text.splitlines()
    assert lines[0].startswith("smallest dx=") and lines.count("") == len(np.frombuffer(slopes, np.float32))
    assert "Estimate step e=0.030" in lines
    quiet = [r.k2(quiet=True), r.d2(quiet=True), r.slopes(quiet=True)]
    assert capfd.readouterr() == ("", "")
    assert np.array(quiet[:2], dtype=np.float32).tobytes() == value and quiet[2].tobytes() == slopes


@pytest.mark.parametrize("arguments", [a for a in RUNS if a.get("points")], ids=["crp", "jrp", "distances"])
def test_matrix_holds_the_points(arguments):
    r = tesk.rqa(**arguments)
    sparse, dense = r.matrix(), r.matrix(dense=True)
    assert sparse.format == "csr" and sparse.shape == dense.shape == (r.Nemb, r.Nemb)
    assert sparse.nnz == r.nPoints  # a zero distance is an explicit entry
    i, j = r.points[:, 0], r.points[:, 1]
    if r.distance_plot:
        assert dense.dtype == np.float32 and np.array_equal(dense[i, j], r.distances)
        band = np.abs(np.subtract.outer(np.arange(r.Nemb), np.arange(r.Nemb))) < r.w
        assert np.isnan(dense[band]).all() and not np.isnan(dense[~band]).any()
        assert np.array_equal(sparse.toarray()[~band], dense[~band])
    else:
        assert dense.dtype == np.int8 and dense.sum() == r.nPoints and dense[i, j].all()
        assert np.array_equal(sparse.toarray(), dense)
        # For a cross plot the rows are the first series' vectors: x's vector i
        # and y's vector j are closer than e exactly where M[i, j] is set.
        m = r.m
        ex = np.column_stack([X[k:k + r.Nemb] for k in range(m)])
        ey = np.column_stack([Y[k:k + r.Nemb] for k in range(m)])
        if r.kind == "crp":
            close = np.sqrt(((ex[:, None, :] - ey[None, :, :]) ** 2).sum(axis=2)) < r.e
            assert np.array_equal(dense == 1, close)


def test_matrix_refusals():
    with pytest.raises(ValueError, match=r"points=True"):
        tesk.rqa(X, m=2, e=0.3).matrix()
    # A plot that only exists as a point list of this length cannot be dense.
    r = tesk.rqa(X, m=2, e=0.3, points=True)
    fake = type("Huge", (), {"points": r.points, "distances": None, "distance_plot": False, "Nemb": 10 ** 8})()
    with pytest.raises(MemoryError, match="use the sparse form"):
        tesk.Result.matrix(fake, dense=True)


def test_missing_packages_are_named(monkeypatch):
    for module in ("matplotlib", "matplotlib.pyplot", "pandas", "scipy", "scipy.sparse"):
        monkeypatch.setitem(sys.modules, module, None)
    r = tesk.rqa(X, m=2, e=0.3, points=True)
    for call, package in ((lambda: tesk.plot(r), "python3-matplotlib"), (lambda: r.matrix(), "python3-scipy"),
                          (lambda: tesk.to_frame({"RR": np.zeros(1)}), "python3-pandas"),
                          (lambda: tesk.plot_windows({"first_point": [0], "last_point": [1], "RR": [0]}),
                           "python3-matplotlib")):
        with pytest.raises(ImportError, match=package):
            call()


def test_plot_draws_the_pairs_in_the_command_lines_orientation():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    r = tesk.rqa(X, y=Y, m=2, e=0.4, points=True)
    ax = tesk.plot(r)
    image = ax.get_images()[0].get_array()
    # Row j of the image (from the bottom) and column i: the pair (i, j).
    assert image.shape == (r.Nemb, r.Nemb) and ax.get_images()[0].origin == "lower"
    assert np.array_equal(np.asarray(image) == 1, r.matrix(dense=True).T == 1)
    assert ax.get_images()[0].get_cmap().name == "binary" and ax.get_xlabel().startswith("i ")
    d = tesk.plot(tesk.rqa(X[:60], m=2, e=-1.0, points=True))
    assert d.get_images()[0].get_cmap().name == "viridis" and len(d.figure.axes) == 2  # the colour bar


def test_plot_scales_block_greys_to_the_largest_share_as_the_command_does():
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    x = np.random.default_rng(3).random(2100).astype(np.float32)
    r = tesk.rqa(x, m=2, t=5, e=0.05, w=2, points=True)
    scaled = tesk.plot(r).get_images()[0]
    shares = np.asarray(scaled.get_array())
    assert shares.shape == (1048, 1048) and 0 < shares.max() < 1  # blocks of 2 of the 2095 vectors
    assert scaled.get_clim() == (0, shares.max())  # the block that recurs most is black
    absolute = tesk.plot(r, absolute_grey=True).get_images()[0]
    assert absolute.get_clim() == (0, 1) and np.array_equal(np.asarray(absolute.get_array()), shares)


def test_read_series_with_an_empty_delimiter_reads_as_the_command_line(tmp_path, command_line):
    # Fields separated by NUL: with -D '' the first line has two of them.
    (tmp_path / "nul.txt").write_bytes(b"0.5\x000.25\n0.75\x000.125\n1 2\n3\x004\n")
    x = tesk.read_series(tmp_path / "nul.txt", "")
    assert x.shape == (4, 2) and x[0].tolist() == [0.5, 0.25]
    done = subprocess.run([command_line.binary, "-s", "-i", str(tmp_path / "nul.txt"), "-D", "", "-e", "0.6",
                           "-o", str(tmp_path / "results")], capture_output=True, timeout=60)
    assert done.returncode == 0
    assert (tmp_path / "results").read_text().splitlines()[1] + "\n" == tesk.rqa(x, e=0.6).results_line()
    with pytest.warns(UserWarning, match="stopped reading"):  # a tab delimiter leaves NUL as text
        assert tesk.read_series(tmp_path / "nul.txt", "\t").shape == (1,)


def test_the_namespace_holds_the_public_names_only():
    public = {name for name in dir(tesk) if not name.startswith("_")}
    assert public == set(tesk.__all__), public - set(tesk.__all__)


def test_threads_zero_means_every_core_in_every_function():
    import inspect

    assert "threads=0, the default of every function, takes every core" in " ".join(tesk.__doc__.split())
    for name in tesk.__all__:
        function = getattr(tesk, name)
        if callable(function) and not inspect.isclass(function) and "threads" in str(inspect.signature(function)):
            assert "0 (the default) takes every core" in " ".join(function.__doc__.split()), name


def test_an_empty_plots_entropies_print_0_except_in_the_results_line():
    r = tesk.rqa(np.arange(10.0), e=0.5)
    assert r.nPoints == 0 and "L_entr=0 " in repr(r) and "V_entr=0 " in repr(r) and "-0" not in repr(r)
    assert r.results_line().split("\t")[7] == "-0"  # as tesk -o writes it


def test_the_stub_and_the_docstrings_cover_every_public_name():
    import ast
    import pathlib

    import tesk._tesk as compiled

    stub = ast.parse((pathlib.Path(tesk.__file__).parent / "_tesk.pyi").read_text())
    declared = {n.name for n in stub.body if isinstance(n, (ast.FunctionDef, ast.ClassDef))}
    declared |= {n.target.id for n in stub.body if isinstance(n, ast.AnnAssign)}
    public = {name for name in dir(compiled) if not name.startswith("_")}
    assert public <= declared
    for name in tesk.__all__:
        value = getattr(tesk, name)
        if callable(value):
            assert (value.__doc__ or "").strip(), name
