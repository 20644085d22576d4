"""One long series on a 4-worker LocalCluster: partial sweeps merged on the
workers give the result of one in-process run, bit for bit."""
import importlib.util
import os
import subprocess
import sys

import numpy as np
import pytest

import tesk
from conftest import SOURCE_DIR, write_series

pytest.importorskip("distributed", reason="the giant sweep needs python3-dask and python3-distributed")

SCRIPT = SOURCE_DIR / "examples" / "dask_giant.py"
NEMB = 30000


def load_script():
    script = importlib.util.spec_from_file_location("dask_giant", SCRIPT)
    module = importlib.util.module_from_spec(script)
    script.loader.exec_module(module)
    return module


def logistic(n, x0):
    x = np.empty(n, dtype=np.float32)
    v = np.float32(x0)
    for k in range(n):
        v = np.float32(4) * v * (np.float32(1) - v)
        x[k] = v
    return x


def test_script_prints_the_command_lines_results_header_and_line(command_line, tmp_path):
    series = write_series(tmp_path / "long.txt", logistic(NEMB + 2, 0.3))
    done = subprocess.run([sys.executable, str(SCRIPT), str(series), "-m", "3", "-e", "0.05", "-l", "3",
                           "--workers", "4", "--ranges", "23"], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    results = tmp_path / "results.txt"
    subprocess.run([command_line.binary, "-s", "-i", str(series), "-m", "3", "-e", "0.05", "-l", "3",
                    "-o", str(results)], check=True, timeout=120)
    assert done.stdout == results.read_text()


def test_partials_merged_on_a_local_cluster_equal_one_run_bit_for_bit():
    from dask.distributed import Client, LocalCluster

    x, y = logistic(NEMB + 2, 0.3), logistic(NEMB + 2, 0.7)
    settings = dict(m=2, t=1, e=0.1, w=3, norm="max", kind="jrp", threads=1)
    with LocalCluster(n_workers=4, threads_per_worker=1, dashboard_address=None) as cluster, Client(cluster) as client:
        # The script's run takes one series; a joint plot scatters both.
        giant = load_script()
        pair = client.scatter((x, y), broadcast=True)
        pieces = [client.submit(lambda s, a, b: (a, b, tesk.sweep_range(s[0], s[1], first=a, end=b,
                                                                        **settings).to_bytes()),
                                pair, first, end, pure=False)
                  for first, end in tesk.split_columns(NEMB + 1, 37)]
        whole = giant.partial_of(giant.merged_tree(client, pieces).result())
    got = tesk.finish(whole)
    expected = tesk.rqa(x, y, m=2, e=0.1, w=3, norm="max", kind="jrp")
    for name in ("nPoints", "L_max", "V_max", "N", "Nemb", "kind", "norm", "m", "t", "w"):
        assert getattr(got, name) == getattr(expected, name), name
    for name in ("histL", "histV", "histT1", "histT2", "cumhistL"):
        np.testing.assert_array_equal(getattr(got, name), getattr(expected, name))
    for name in ("RR", "DET", "LAM", "L", "L_entr", "TT", "V_entr", "T1", "T2"):
        assert np.float32(getattr(got, name)).tobytes() == np.float32(getattr(expected, name)).tobytes(), name
    assert got.results_line() == expected.results_line()


def test_network_counts_merged_on_a_local_cluster_equal_one_network_bit_for_bit(tmp_path):
    x = logistic(1502, 0.3)
    series = write_series(tmp_path / "long.txt", x)
    done = subprocess.run([sys.executable, str(SCRIPT), str(series), "-m", "3", "-e", "0.05", "--workers", "2",
                           "--ranges", "7", "--network"], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    names, values = done.stdout.splitlines()[2:]
    want = tesk.network(tesk.read_series(str(series)), m=3, e=0.05)
    assert values.split("\t") == [repr(getattr(want, name)) for name in names.split("\t")]
    assert names.split("\t")[:3] == ["edges", "density", "transitivity"]


def test_a_blob_changed_on_a_worker_fails_the_run_naming_its_columns(tmp_path):
    series = write_series(tmp_path / "long.txt", logistic(4002, 0.3))
    first, end = tesk.split_columns(4000, 8)[3]
    done = subprocess.run([sys.executable, str(SCRIPT), str(series), "-m", "3", "-e", "0.05", "--workers", "2",
                           "--ranges", "8"], capture_output=True, text=True, timeout=300,
                          env=dict(os.environ, TESK_GIANT_TEST_CORRUPT=str(first)))
    assert done.returncode == 1
    assert done.stdout == ""
    assert "the partial of columns %d .. %d (end excluded) arrived changed" % (first, end) in done.stderr
    assert "Traceback" not in done.stderr


def test_a_cluster_that_dies_is_one_error_line_and_status_1(tmp_path, monkeypatch, capsys):
    """All workers or the scheduler gone: Dask cancels every future. Stand-ins
    for the client and its futures make that moment cheap to reach."""
    import concurrent.futures

    import dask.distributed

    class GoneFuture:
        def result(self):
            raise concurrent.futures.CancelledError("sweep_range-7f3a")

    class GoneClient:
        def __init__(self, address):
            pass

        def scatter(self, data, broadcast=False):
            return data

        def submit(self, *args, **kwargs):
            return GoneFuture()

        def close(self):
            raise OSError("the scheduler is gone")

    monkeypatch.setattr(dask.distributed, "Client", GoneClient)
    series = write_series(tmp_path / "s.txt", logistic(502, 0.3))
    status = load_script().main([str(series), "-m", "3", "-e", "0.1", "--ranges", "8", "--scheduler", "tcp://gone:8786"])
    out, err = capsys.readouterr()
    assert status == 1
    assert out == ""
    assert err == ("ERROR: the Dask cluster stopped before the sweep was done (CancelledError: sweep_range-7f3a); the "
                   "partial sweeps of its 8 ranges of 500 columns are lost and no result was written; run again on a "
                   "cluster that stays up\n")


def test_the_readmes_line_makes_the_long_series_it_reads(tmp_path):
    # The README's own line, at a thousandth of its length.
    line = next(line.strip() for line in (SOURCE_DIR / "README.md").open() if "'long.txt'" in line)
    assert line.startswith('env/bin/python -c "') and line.endswith('"') and line.count("10**6") == 2
    subprocess.run([sys.executable, "-c", line[len('env/bin/python -c "'):-1].replace("10**6", "10**3")],
                   cwd=tmp_path, check=True, timeout=60)
    x = tesk.read_series(tmp_path / "long.txt")
    assert x.shape == (1000,) and 0.5 < x.std() < 1
