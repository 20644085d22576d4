#!/usr/bin/env python3
"""One long series on a small Dask cluster of this machine's own test hosts.

A scheduler, a client and four workers, each in a network namespace of its
own, talk over a bridge in a seventh namespace, on addresses of 198.18.7.0/24
(the range set aside for benchmarking networks) that exist only inside these
namespaces; nothing leaves them. examples/dask_giant.py sweeps Nemb 10^5
vectors across the workers, and its printed header and line must equal what
`tesk -s -o` writes for the same file. Then the same run under faults, each of
which must end in that exact result or in one clear error, never in another
number:

  killed     one worker killed mid-run (Dask recomputes its ranges elsewhere)
  delayed    one worker's link delayed by 100 ms with 20 ms jitter (vde_switch
             and wirefilter: this kernel has no netem)
  partition  one worker cut off for 10 s (nftables drops all its packets)
  corrupted  one worker changes a byte of a blob it sends (the script's test
             hook): the checksum refuses it and the run fails naming its columns

Prints a Markdown table of the faults with their times. Needs root, ip
(iproute2), nft (nftables), vde_switch and wirefilter (vde2), and the Python
module built (PYTHONPATH or --module). Runs only when TESK_CLUSTER_TEST=1 (or
with --force); otherwise it exits with 77, which ctest reports as skipped.

    TESK_CLUSTER_TEST=1 tests/cluster/cluster_test.py --build build
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

from hosts import SCHEDULER, Cluster, logistic_series, missing_tools, sh

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SKIPPED = 77
WORKERS = 4


def run_giant(cluster, series, options):
    start = time.monotonic()
    command = [cluster.python, str(SOURCE / "examples" / "dask_giant.py"), str(series), *options,
               "--scheduler", SCHEDULER]
    return cluster.client_process(command), start


def finish_giant(process, start, timeout=600):
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out, err, time.monotonic() - start


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=str(SOURCE / "build"), help="the CMake build folder (default build)")
    p.add_argument("--module", help="folder holding the package tesk (default <build>/python/module)")
    p.add_argument("--python", default="/usr/bin/python3", help="interpreter with dask and numpy")
    p.add_argument("--nemb", type=int, default=100000, help="embedded vectors (default 100000)")
    p.add_argument("--force", action="store_true", help="run without TESK_CLUSTER_TEST=1")
    args = p.parse_args(argv)
    if not args.force and os.environ.get("TESK_CLUSTER_TEST") != "1":
        print("cluster test skipped: set TESK_CLUSTER_TEST=1 to build the test hosts")
        return SKIPPED
    missing = missing_tools()
    if missing:
        print("cluster test skipped: " + missing)
        return SKIPPED
    build = pathlib.Path(args.build).resolve()
    module = args.module or str(build / "python" / "module")
    tesk_binary = build / "tesk"

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="tesk-cluster-"))
    series = scratch / "long.txt"
    m, e = 3, "0.05"
    logistic_series(series, args.nemb + m - 1)
    options = ["-m", str(m), "-e", e, "--ranges", "64"]
    start = time.monotonic()
    sh(str(tesk_binary), "-s", "-i", str(series), "-m", str(m), "-e", e, "-o", str(scratch / "expected.txt"))
    one_run = time.monotonic() - start
    expected = (scratch / "expected.txt").read_text()

    cluster = Cluster("tk%d" % (os.getpid() % 100000), scratch, args.python, module, WORKERS)
    rows, failures = [], []

    def record(fault, outcome, seconds, good, note=""):
        rows.append((fault, outcome, seconds, note))
        if not good:
            failures.append(fault)

    def exact(name, process, started, note=""):
        code, out, err, seconds = finish_giant(process, started)
        good = code == 0 and out == expected
        outcome = "exact result" if good else "exit %d, %s" % (code, (err.strip().splitlines() or ["no output"])[-1])
        record(name, outcome, seconds, good, note)

    try:
        cluster.build()
        cluster.start_scheduler()
        for k in range(1, WORKERS + 1):
            cluster.start_worker(k)
        cluster.wait_for_workers(WORKERS)

        # No fault: the baseline, and the time the faults are measured against.
        exact("none", *run_giant(cluster, series, options))
        baseline = rows[-1][2]

        # One worker killed a third of the way into the run.
        process, started = run_giant(cluster, series, options)
        time.sleep(max(0.3, baseline / 3))
        alive = process.poll() is None
        cluster.stop("w2")
        exact("killed", process, started, "w2 killed %.1f s after the start%s" %
              (max(0.3, baseline / 3), "" if alive else " (the run had already ended)"))
        cluster.start_worker(2)
        cluster.wait_for_workers(WORKERS)

        # One worker's link delayed both ways.
        cluster.delay_link("w3", 100, 20)
        exact("delayed", *run_giant(cluster, series, options),
              "w3 behind 100+20 ms each way, round trip %s (min/avg/max/mdev)" % cluster.round_trip("w3"))

        # One worker cut off for 10 s, then back.
        process, started = run_giant(cluster, series, options)
        time.sleep(max(0.3, baseline / 4))
        cluster.partition("w4", True)
        time.sleep(10)
        cluster.partition("w4", False)
        exact("partition", process, started, "w4 dropped every packet for 10 s")

        # The workers again, each changing a byte of the blob of one range if it sweeps it.
        probe = [args.python, "-c", "import tesk; print(tesk.split_columns(%d, 64)[5][0])" % args.nemb]
        corrupted_first = int(sh(*probe, env=cluster.environment()).stdout)
        for k in range(1, WORKERS + 1):
            cluster.stop("w%d" % k)
        for k in range(1, WORKERS + 1):
            cluster.start_worker(k, {"TESK_GIANT_TEST_CORRUPT": str(corrupted_first)})
        cluster.wait_for_workers(WORKERS)
        code, out, err, seconds = finish_giant(*run_giant(cluster, series, options))
        named = "the partial of columns %d .. " % corrupted_first in err
        good = code == 1 and out == "" and named
        record("corrupted", ("refused: " if good else "exit %d: " % code) + (err.strip().splitlines() or [""])[-1],
               seconds, good, "the blob of the range from column %d" % corrupted_first)
    except subprocess.CalledProcessError as problem:
        failures.append("setup")
        rows.append(("setup", "%s failed: %s" % (" ".join(problem.cmd[-3:]).replace("\n", " ")[:80],
                                                  (problem.stderr or "").strip().splitlines()[-1:]), 0.0, ""))
    finally:
        cluster.close()

    print("Nemb %d, logistic map r = 4, m = %d, e = %s, 64 ranges on %d single-thread workers; one `tesk` run: %.2f s"
          % (args.nemb, m, e, WORKERS, one_run))
    print()
    print("| fault | outcome | seconds | what was done |")
    print("|---|---|---:|---|")
    for fault, outcome, seconds, note in rows:
        print("| %s | %s | %.2f | %s |" % (fault, outcome.replace("|", "/"), seconds, note))
    if failures:
        print("\nFAILED: %s (logs in %s)" % (", ".join(failures), scratch))
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
