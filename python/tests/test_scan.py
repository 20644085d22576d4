"""Where tesk-scan can express the same analysis, its table equals the
module's bit for bit: its floats read back to the library's float32 values."""
import csv
import io
import os
import subprocess

import numpy as np
import pytest

import tesk
from conftest import EXAMPLES

MEASURES = [attribute for _, attribute in tesk.RESULTS_COLUMNS]
COUNTS = {"nPoints", "L_max", "V_max", "first_vector", "last_vector", "first_point", "last_point"}


@pytest.fixture
def scan():
    binary = os.environ.get("TESK_SCAN_BINARY")
    if not binary or not os.access(binary, os.X_OK):
        pytest.skip("TESK_SCAN_BINARY does not name the built tesk-scan program")

    def run(*arguments):
        done = subprocess.run([binary, "-q", *map(str, arguments)], capture_output=True, text=True, timeout=120)
        if done.returncode == 2 and "is not in this build of the library yet" in done.stderr:
            pytest.skip("tesk-scan: " + done.stderr.strip())
        assert done.returncode == 0, done.stderr
        return list(csv.DictReader(io.StringIO(done.stdout), delimiter="\t"))

    return run


def same(row, name, value):
    """A table cell and a module value: equal as int64, or as float32 bits."""
    if name in COUNTS:
        return int(row[name]) == int(value)
    return np.float32(row[name]).tobytes() == np.float32(value).tobytes()


def assert_rows_equal_results(rows, results):
    assert len(rows) == len(results)
    for row, r in zip(rows, results):
        for name in MEASURES + ["nPoints"]:
            assert same(row, name, getattr(r, name)), name
        assert same(row, "threshold", r.e)


CASES = [
    # tesk-scan options, rqa keywords (beside the threshold)
    (["-m", 3], dict(m=3)),
    (["-m", 2, "-t", 2, "-w", 0, "-n", "MAX"], dict(m=2, t=2, w=0, norm="max")),
    (["-m", 2, "-n", "l1", "--lmin", 3, "--vmin", 4], dict(m=2, norm="l1", l=3, v=4)),
]


THRESHOLDS = [
    # tesk-scan's threshold option, rqa's (rows in the order of the list)
    (["-e", "0.05,0.2,0.1"], dict(e=[0.05, 0.2, 0.1])),
    (["-r", 0.05], dict(rate=0.05)),
    (["--threshold-sd", 0.3], dict(e_sd=0.3)),
]


@pytest.mark.parametrize("threshold, chosen", THRESHOLDS, ids=["list", "rate", "sd"])
@pytest.mark.parametrize("options, settings", CASES, ids=range(len(CASES)))
def test_thresholds_equal_tesk_scan(scan, options, settings, threshold, chosen):
    path = EXAMPLES / "logistic.txt"
    results = tesk.rqa(tesk.read_series(path), **chosen, **settings)
    assert_rows_equal_results(scan(path, *options, *threshold), results if isinstance(results, list) else [results])


@pytest.mark.parametrize("second, kind", [("--cross", None), ("--joint", "jrp")])
def test_two_series_equal_tesk_scan(scan, second, kind):
    a, b = EXAMPLES / "sine_a.txt", EXAMPLES / "sine_b.txt"
    x, y = tesk.read_series(a), tesk.read_series(b)
    rows = scan(a, second, b, "-m", 2, "-t", 10, "-r", 0.03)
    assert_rows_equal_results(rows, [tesk.rqa(x, y, m=2, t=10, rate=0.03, kind=kind)])


@pytest.mark.parametrize("threshold", [["-e", 2.0], ["-r", 0.05]])
def test_windows_equal_tesk_scan(scan, threshold):
    path = EXAMPLES / "lorenz_x.txt"
    rows = scan(path, "-m", 3, "-t", 5, "--window", 300, "--step", 170, *threshold)
    keywords = {"-e": "e", "-r": "rate"}
    table = tesk.windows(tesk.read_series(path), m=3, t=5, width=300, step=170, **{keywords[threshold[0]]: threshold[1]})
    assert len(rows) == len(table["RR"]) > 1
    for k, row in enumerate(rows):
        for name, column in table.items():
            assert same(row, name, column[k]), name


BANDS = [
    # tesk-scan options, windows keywords: each row's band columns equal bit for bit
    (["-e", 1.5, "--seed", 7], dict(e=1.5, seed=7)),
    (["-r", 0.08, "--bootstrap", 300, "--alpha", 0.1, "--band-sample", "pooled", "--seed", 2, "--lmin", 3,
      "--vmin", 4], dict(rate=0.08, bootstrap=300, alpha=0.1, band_sample="pooled", seed=2, l=3, v=4)),
]


@pytest.mark.parametrize("options, keywords", BANDS, ids=["window", "pooled"])
def test_window_bands_equal_tesk_scan(scan, options, keywords):
    path = EXAMPLES / "elnino_sst.txt"
    rows = scan(path, "-m", 3, "-t", 3, "--window", 120, "--step", 30, "--bands", *options)
    table = tesk.windows(tesk.read_series(path), m=3, t=3, width=120, step=30, bands=True, **keywords)
    names = [x + suffix for x in ("DET", "L", "LAM", "TT") for suffix in ("_band_low", "_band_high", "_outside")]
    assert list(table)[-12:] == names == list(rows[0])[-12:]
    assert table["DET_outside"].dtype == bool and len(rows) == len(table["DET"]) > 10
    for k, row in enumerate(rows):
        for name in names:
            if name.endswith("_outside"):
                assert int(row[name]) == table[name][k], name
            else:
                assert same(row, name, table[name][k]), name


def test_significance_of_every_group_equals_tesk_scan(scan):
    path = EXAMPLES / "logistic.txt"
    rows = scan(path, "-m", 2, "-r", 0.05, "--more-measures", "--network", "--surrogates", "iaaft",
                "--surrogate-count", 9, "--seed", 5)
    table = tesk.significance(tesk.read_series(path), kind="iaaft", count=9, seed=5, m=2, rate=0.05, more=True,
                              network=True)
    assert len(rows) == 1 and len(table["measure"]) == 14 + 11 + 12 + 7
    row = rows[0]
    for k, name in enumerate(table["measure"]):
        for column in ("p", "p_low", "p_two"):
            assert np.float64(row["%s_%s" % (column, name)]) == table[column][k], (column, name)
        for column in ("q025", "q50", "q975"):
            # Written as the measure is: float32 for RR ... T2 and the border-corrected
            # lines but the counts, else double.
            border = name.endswith(("_dibo", "_censi", "_kelo"))
            single = (k < 14 or border) and not name.startswith(("L_max", "V_max"))
            cast = np.float32 if single else np.float64
            assert cast(row["%s_%s" % (column, name)]).tobytes() == cast(table[column][k]).tobytes(), (column, name)


@pytest.mark.parametrize("thresholds", [None, [0.2, 0.05, 0.1]], ids=["range", "list"])
def test_correlation_sums_equal_tesk_scan(scan, thresholds):
    path = EXAMPLES / "lorenz_x.txt"
    options = ["-e", ",".join(map(str, thresholds))] if thresholds else []
    rows = scan(path, "-m", 3, "-t", 5, "-w", 3, "--correlation-sum", *options)
    table = tesk.correlation_sum(tesk.read_series(path), m=3, t=5, w=3, thresholds=thresholds)
    assert len(rows) == len(table["threshold"]) == (len(thresholds) if thresholds else 64)
    for k, row in enumerate(rows):
        assert same(row, "threshold", table["threshold"][k]) and same(row, "RR", table["RR"][k])
        assert int(row["nPoints"]) == table["nPoints"][k]
        for name in ("C", "slope"):  # doubles, written to read back exactly
            assert np.float64(row[name]).tobytes() == table[name][k].tobytes() or \
                (np.isnan(table[name][k]) and row[name] == "NaN"), name
