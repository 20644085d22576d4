"""The Dask sweep writes the table that the command line's runs write with -s -o."""
import importlib.util
import subprocess
import sys

import pytest

from conftest import EXAMPLES, SOURCE_DIR

pytest.importorskip("distributed", reason="the sweep needs python3-dask and python3-distributed")

SCRIPT = SOURCE_DIR / "examples" / "dask_sweep.py"
FILES = [str(EXAMPLES / "noisy_sine.txt"), str(EXAMPLES / "logistic.txt")]


def load_script():
    script = importlib.util.spec_from_file_location("dask_sweep", SCRIPT)
    module = importlib.util.module_from_spec(script)
    script.loader.exec_module(module)
    return module


def test_runs_are_ordered_by_file_then_m_then_e():
    grid = load_script().grid(["b.txt", "a.txt"], [2, 1], [0.3, 0.1])
    assert grid[:3] == [("a.txt", 1, 0.1), ("a.txt", 1, 0.3), ("a.txt", 2, 0.1)]
    assert len(grid) == 8 and grid[-1] == ("b.txt", 2, 0.3)


def test_table_on_a_local_cluster_equals_the_command_lines_results_file(command_line, tmp_path):
    dimensions, thresholds = ["1", "3"], ["0.05", "0.2"]
    common = ["-t", "2", "-w", "2", "-l", "3", "-n", "max", "-d", ","]
    table = tmp_path / "table.txt"
    done = subprocess.run([sys.executable, str(SCRIPT), *FILES, "-m", *dimensions, "-e", *thresholds,
                           *common, "--workers", "2", "-o", str(table)],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr

    reference = tmp_path / "reference.txt"
    for f in sorted(FILES):
        for m in dimensions:
            for e in thresholds:
                subprocess.run([command_line.binary, "-s", "-i", f, "-m", m, "-e", e, *common, "-o", str(reference)],
                               check=True, timeout=60)
    expected = reference.read_text().splitlines()
    assert len(expected) == 9 and expected[0].startswith("#RR,DET,DET/RR")
    assert table.read_text().splitlines() == expected


def test_bad_settings_are_refused_before_a_cluster_starts(tmp_path):
    done = subprocess.run([sys.executable, str(SCRIPT), FILES[0], "-n", "taxicab"],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1 and done.stderr.startswith("ERROR: unknown norm 'taxicab'")
    done = subprocess.run([sys.executable, str(SCRIPT), str(tmp_path / "missing.txt")],
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 1 and "missing.txt" in done.stderr
