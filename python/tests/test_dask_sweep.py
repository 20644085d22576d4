"""The Dask sweep writes tesk-scan's columns, and with --results-file the table
that the command line's runs write with -s -o."""
import importlib.util
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import EXAMPLES, SOURCE_DIR

pytest.importorskip("distributed", reason="the sweep needs python3-dask and python3-distributed")

import tesk  # noqa: E402

SCRIPT = SOURCE_DIR / "examples" / "dask_sweep.py"
FILES = [str(EXAMPLES / "noisy_sine.txt"), str(EXAMPLES / "logistic.txt")]


def load_script():
    script = importlib.util.spec_from_file_location("dask_sweep", SCRIPT)
    module = importlib.util.module_from_spec(script)
    script.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def client():
    from dask.distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=False, dashboard_address=None) as cluster:
        with Client(cluster) as c:
            yield c


def scan_table(options):
    """tesk-scan's table of these options, as a list of dicts."""
    binary = os.environ.get("TESK_SCAN_BINARY")
    if not binary or not os.access(binary, os.X_OK):
        pytest.skip("TESK_SCAN_BINARY does not name the built tesk-scan")
    lines = subprocess.run([binary, *options], capture_output=True, text=True, check=True, timeout=60).stdout
    header, *rows = [line.split("\t") for line in lines.splitlines()]
    return [dict(zip(header, row)) for row in rows]


def test_tasks_keep_the_order_the_command_line_gave():
    grid = load_script().grid(["b.txt", "a.txt"], [2, 1], [3, 1])
    assert grid == [("b.txt", 2, 3), ("b.txt", 2, 1), ("b.txt", 1, 3), ("b.txt", 1, 1),
                    ("a.txt", 2, 3), ("a.txt", 2, 1), ("a.txt", 1, 3), ("a.txt", 1, 1)]


@pytest.mark.parametrize("choice, option", [(dict(thresholds=[0.3, 0.05], rates=None), ["-e", "0.3,0.05"]),
                                            (dict(thresholds=None, rates=[0.1, 0.02]), ["-r", "0.1,0.02"])])
def test_the_table_holds_tesk_scans_columns_and_cells(client, choice, option):
    script = load_script()
    settings = dict(rqa=dict(w=2, l=3, v=2, norm="max"), m=[3, 1], t=[2, 1], results_file=False, delimiter="\t",
                    **choice)
    series = {f: tesk.read_series(f) for f in FILES}
    lines = script.sweep(client, series, FILES, settings)
    header, *rows = [line.rstrip("\n").split("\t") for line in lines]
    assert header == script.COLUMNS
    expected = scan_table([*FILES, "-m", "3,1", "-t", "2,1", "-w", "2", "--lmin", "3", "-n", "max", *option])
    assert len(rows) == len(expected) == 2 * 2 * 2 * 2
    assert [(r[0], r[3], r[4]) for r in rows[::2]] == [(f, m, t) for f in FILES for m in "31" for t in "21"]
    # The rows of a run as tesk-scan writes them, found by the settings (the
    # order of the rows is the grid's, tested above); an entropy of no line is
    # 0 in a table (-0 only in the results file).
    key = ("file", "m", "t", "threshold", "rate")
    scan = {tuple(want[k] for k in key): {name: "0" if want[name] == "-0" else want[name] for name in header}
            for want in expected}
    for got in rows:
        cells = dict(zip(header, got))
        assert cells == scan[tuple(cells[k] for k in key)]


def test_a_tasks_share_of_surrogates_is_the_slice_of_all_of_them():
    x = tesk.read_series(FILES[1])
    for kind in (dict(kind="shuffle"), dict(kind="iaaft"), dict(kind="block", block_length=30)):
        whole = tesk.surrogates(x, count=7, seed=11, **kind)
        shares = load_script().shares(7, 3)
        assert shares == [(0, 3), (3, 3), (6, 1)]
        made = np.concatenate([tesk.surrogates(x, count=n, seed=11, first=first, **kind) for first, n in shares])
        assert made.tobytes() == whole.tobytes()
    with pytest.raises(ValueError, match="first must be 0 or more"):
        tesk.surrogates(x, first=-1)


@pytest.mark.parametrize("workers, kind, per_task, choice, option", [
    (2, dict(kind="shuffle"), 4, dict(thresholds=[0.3, 0.05], rates=None), ["-e", "0.3,0.05"]),
    (3, dict(kind="ft"), 1, dict(thresholds=None, rates=[0.1]), ["-r", "0.1"]),
    (1, dict(kind="block", block_length=50), 9, dict(thresholds=[0.2], rates=None), ["-e", "0.2"]),
])
def test_surrogates_spread_over_workers_give_tesk_scans_rank_tests(workers, kind, per_task, choice, option):
    """Each surrogate's stream is fixed by the seed and its number, so the p-values and quantiles
    are tesk-scan's bit for bit whatever the workers and the surrogates per task."""
    from dask.distributed import Client, LocalCluster

    script = load_script()
    count, seed = 9, 7
    surrogates = dict(block_length=None, seed=seed)
    surrogates.update(kind)
    settings = dict(rqa=dict(w=1, l=2, v=2, norm="euclidean"), m=[2, 1], t=[1], results_file=False, delimiter="\t",
                    surrogates=surrogates, surrogate_count=count, surrogates_per_task=per_task, **choice)
    series = {f: tesk.read_series(f) for f in FILES}
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=False, dashboard_address=None) as cluster:
        with Client(cluster) as client:
            lines = script.sweep(client, series, FILES, settings)
    header, *rows = [line.rstrip("\n").split("\t") for line in lines]
    assert header == script.COLUMNS + script.SIGNIFICANCE_COLUMNS
    block = ["--block-length", str(kind["block_length"])] if "block_length" in kind else []
    expected = scan_table([*FILES, "-m", "2,1", *option, "--surrogates", kind["kind"], "--surrogate-count", str(count),
                           "--seed", str(seed), *block])
    assert len(rows) == len(expected) == 2 * 2 * len(option[1].split(","))
    key = ("file", "m", "t", "threshold", "rate")
    scan = {tuple(want[k] for k in key): {name: "0" if want[name] == "-0" else want[name] for name in header}
            for want in expected}
    for got in rows:
        cells = dict(zip(header, got))
        assert cells == scan[tuple(cells[k] for k in key)]
    # Surrogates were made and analysed: their median DET is not the data's.
    assert any(cells["q50_DET"] != cells["DET"] for cells in (dict(zip(header, got)) for got in rows))


def test_shortest_float_text_is_the_one_cxx_writes():
    shortest = load_script().shortest
    cases = {0.1: "0.1", 1.0: "1", 1e-5: "1e-05", 123456789.0: "123456790", 1.5e10: "1.5e+10",
             0.00012345: "0.00012345", float("nan"): "NaN", -0.0: "0", 2.0 ** -149: "1e-45"}
    assert {v: shortest(v) for v in cases} == cases
    for v in np.random.default_rng(5).standard_normal(200).astype(np.float32) * np.float32(1e3):
        assert np.float32(shortest(v)) == v


def test_results_file_equals_the_command_lines_results_file(command_line, tmp_path):
    dimensions, thresholds = ["3", "1"], ["0.2", "0.05"]
    common = ["-t", "2", "-w", "2", "-l", "3", "-n", "max", "-d", ","]
    table = tmp_path / "table.txt"
    done = subprocess.run([sys.executable, str(SCRIPT), *FILES, "-m", *dimensions, "-e", *thresholds,
                           *common, "--results-file", "--workers", "2", "-o", str(table)],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr

    reference = tmp_path / "reference.txt"
    for f in FILES:
        for m in dimensions:
            for e in thresholds:
                subprocess.run([command_line.binary, "-s", "-i", f, "-m", m, "-e", e, *common, "-o", str(reference)],
                               check=True, timeout=60)
    expected = reference.read_text().splitlines()
    assert len(expected) == 9 and expected[0].startswith("#RR,DET,DET/RR")
    assert table.read_text().splitlines() == expected


@pytest.mark.parametrize("options, words", [
    (["-n", "taxicab", "-e", "0.1"], "ERROR: unknown norm 'taxicab'"),
    (["-e", "0"], "ERROR: -e 0.0 counts no pair"),
    (["-r", "1.5"], "ERROR: -r 1.5 is no recurrence rate"),
    (["-r", "0.1", "--results-file"], "--results-file has no threshold column"),
    (["-e", "0.1", "--seed", "3"], "--seed needs --surrogates KIND"),
    (["-e", "0.1", "--surrogates", "shuffle", "--results-file"], "--results-file has no columns for the rank tests"),
    (["-e", "0.1", "--surrogates", "twin"], "use tesk-scan --surrogates twin"),
    (["-e", "0.1", "--surrogates", "wobble"], "ERROR: "),
    (["-e", "0.1", "--surrogates", "block"], "ERROR: kind 'block' needs block_length"),
    ([], "one of the arguments -e -r is required"),
])
def test_bad_settings_are_refused_before_a_cluster_starts(options, words):
    done = subprocess.run([sys.executable, str(SCRIPT), FILES[0], *options], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode in (1, 2) and words in done.stderr


def test_a_missing_file_is_named(tmp_path):
    done = subprocess.run([sys.executable, str(SCRIPT), str(tmp_path / "missing.txt"), "-e", "0.1"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1 and "missing.txt" in done.stderr
