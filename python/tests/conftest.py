"""Shared helpers: the built command line, series files, and its output files."""
import os
import pathlib
import subprocess

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("TESK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"

NORM_OPTION = {"euclidean": "EUC", "max": "MAX", "min": "MIN", "op": "OP"}


def write_series(path, x):
    """A float32 series as text that reads back to the same floats (9 digits)."""
    x = np.asarray(x, dtype=np.float32).reshape(len(x), -1)
    with open(path, "w") as out:
        for row in x:
            out.write("\t".join("%.9g" % v for v in row) + "\n")
    return path


def cli_options(settings):
    """The command-line options of rqa's keyword settings."""
    options = []
    for key, option in (("m", "-m"), ("t", "-t"), ("w", "-w"), ("l", "-l"), ("v", "-v")):
        if key in settings:
            options += [option, str(settings[key])]
    if "e" in settings:
        options += ["-e", repr(float(settings["e"]))]
    if "norm" in settings:
        options += ["-n", NORM_OPTION[settings["norm"].lower()]]
    if settings.get("kind", "").lower() == "jrp":
        options += ["-J"]
    return options


class CommandLine:
    """Runs the built tesk program silently and reads back what it wrote."""

    def __init__(self, binary, folder):
        self.binary = binary
        self.folder = folder
        self.runs = 0

    def run(self, first, second=None, settings=None, cumulative=False, points=False, results=None):
        self.runs += 1
        stem = self.folder / ("run%d" % self.runs)
        results = results or stem.with_suffix(".results")
        args = [self.binary, "-s", "-i", str(first)] + (["-j", str(second)] if second else [])
        args += cli_options(settings or {}) + ["-o", str(results), "-p", str(stem.with_suffix(".hist"))]
        args += ["-c"] if cumulative else []
        args += ["-r", str(stem.with_suffix(".points"))] if points else []
        done = subprocess.run(args, capture_output=True, text=True, timeout=60)
        assert done.returncode == 0 and done.stderr == "", done.stderr
        return {
            "results": pathlib.Path(results).read_text().splitlines(keepends=True),
            "histogram": np.array(stem.with_suffix(".hist").read_text().split(), dtype=np.int64).reshape(-1, 2),
            "points": stem.with_suffix(".points").read_text().splitlines() if points else None,
        }


@pytest.fixture
def command_line(tmp_path):
    binary = os.environ.get("TESK_BINARY")
    if not binary or not os.access(binary, os.X_OK):
        pytest.skip("TESK_BINARY does not name the built tesk program")
    return CommandLine(binary, tmp_path)
