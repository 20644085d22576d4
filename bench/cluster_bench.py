#!/usr/bin/env python3
"""Transfer and merge cost of one long series on the cluster of test hosts.

Builds the hosts of tests/cluster (a Dask scheduler, a client and workers, each
in a network namespace of its own, joined by a bridge; tests/cluster/hosts.py)
and measures, from the scheduler's record of every task (its compute time,
the transfers of its inputs from other workers, the size of its output):

  whole    examples/dask_giant.py across the hosts on Nemb vectors (default
           10^6): the sweep tasks, the merge tree, the whole time from the
           start of the script to its printed line, which must equal what
           `tesk -s -o` writes for the same file (checked; the command is run
           here first).
  ranges   a few ranges of a COUNT-way split of Nemb vectors (default 256 of
           10^7) swept for real on worker w1, one after another with the
           sweep threads given; runs of consecutive ranges merged pairwise,
           level by level, each level on another worker, so that every blob
           crosses the bridge before it is merged. The series is scattered to
           every worker from the client first (timed).

The series is the benchmarks' logistic map at r = 4 (`tesk_giant_bench series`),
RP Euclidean, m = 3, t = 1, w = 1. Prints Markdown tables with the load
average before and after. Not part of ctest (it runs for minutes); needs root,
ip (iproute2), the built tesk, tesk_giant_bench and Python module, and an
interpreter with dask.

    bench/cluster_bench.py --build build whole
    bench/cluster_bench.py --build build ranges --pick 0 127 128 252 253 254 255
"""
import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(SOURCE / "tests" / "cluster"))
from hosts import SCHEDULER, Cluster, missing_tools, sh  # noqa: E402

GIANT = SOURCE / "examples" / "dask_giant.py"
THRESHOLDS = {1000000: 0.110310175, 10000000: 0.110875264}  # RR 5 % of the benchmarks' series


# ---- On the client's host ----

def task_records(client, since):
    """The scheduler's record of the tasks that ended after since (seconds of the epoch)."""
    records = []
    for r in client.get_task_stream(start=since):
        spans = [dict(action=s["action"], start=s["start"], stop=s["stop"], source=s.get("source", ""))
                 for s in r["startstops"]]
        records.append(dict(key=str(r["key"]), worker=r["worker"], nbytes=r.get("nbytes", 0), spans=spans))
    return records


def worker_names(client):
    return {address: info["name"] for address, info in client.scheduler_info()["workers"].items()}


def peak_megabytes():
    import resource

    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0


def drive_whole(client, args):
    """examples/dask_giant.py as a user runs it, its tasks read from the scheduler afterwards."""
    client.get_task_stream()  # the scheduler keeps the record from now on
    start = time.time()
    done = subprocess.run([sys.executable, str(GIANT), args.series, "-m", "3", "-e", repr(args.e),
                           "--ranges", str(args.count), "--threads", str(args.threads), "--scheduler", SCHEDULER],
                          capture_output=True, text=True)
    whole = time.time() - start
    return dict(start=start, whole=whole, code=done.returncode, out=done.stdout, err=done.stderr,
                tasks=task_records(client, start), names=worker_names(client),
                peaks=client.run(peak_megabytes))


def drive_ranges(client, args):
    """The picked ranges swept on w1, merged level by level on the other workers."""
    import cloudpickle

    import tesk

    sys.path.insert(0, str(GIANT.parent))
    import dask_giant as giant

    cloudpickle.register_pickle_by_value(giant)  # the workers need not find the example
    series = tesk.read_series(args.series)
    names = worker_names(client)
    address = {name: a for a, name in names.items()}
    hosts = sorted(address)
    client.get_task_stream()
    start = time.time()
    scattered = client.scatter(series, broadcast=True)
    scatter = time.time() - start
    settings = dict(m=3, t=1, e=args.e, w=1, norm="euclidean", threads=args.threads)
    split = tesk.split_columns(tesk.embedded_vectors(series, m=3, t=1), args.count)
    on = lambda name: dict(workers=[address[name]], allow_other_workers=False, pure=False)  # noqa: E731
    # Runs of consecutive picked ranges: each merges into one partial, level by level.
    runs, swept = [], {}
    for k in sorted(set(args.pick)):
        future = client.submit(giant.sweep_range, scattered, *split[k], settings, **on(hosts[0]))
        swept[future.key] = k
        if runs and runs[-1][-1][1] == k - 1:
            runs[-1].append((k, k, future))
        else:
            runs.append([(k, k, future)])
    merges = []
    level = 0
    while any(len(run) > 1 for run in runs):
        level += 1
        host = hosts[level % len(hosts)]
        for i, run in enumerate(runs):
            merged = [(a[0], b[1], client.submit(giant.merge, a[2], b[2], **on(host)))
                      for a, b in zip(run[0::2], run[1::2])]
            merges += [(level, lo, hi, f) for lo, hi, f in merged]
            runs[i] = merged + (run[-1:] if len(run) % 2 else [])
    client.gather([f for run in runs for _, _, f in run])
    keys = {f.key: (level, lo, hi) for level, lo, hi, f in merges}
    tasks = task_records(client, start)
    for t in tasks:
        t["merge"] = keys.get(t["key"])
        t["range"] = swept.get(t["key"])
    return dict(start=start, scatter=scatter, seriesBytes=series.nbytes, split=[list(r) for r in split],
                tasks=tasks, names=names, peaks=client.run(peak_megabytes))


def drive(args):
    from dask.distributed import Client

    with Client(SCHEDULER, timeout=30) as client:
        found = drive_whole(client, args) if args.part == "whole" else drive_ranges(client, args)
    json.dump(found, sys.stdout)


# ---- On this machine: the hosts, the reference run, the tables ----

def load():
    return "%.1f / %.1f / %.1f" % os.getloadavg()


def compute(task):
    return sum(s["stop"] - s["start"] for s in task["spans"] if s["action"] == "compute")


def transfers(task):
    return [s for s in task["spans"] if s["action"] == "transfer"]


def report_whole(found, args, expected, reference_seconds, loads):
    tasks = found["tasks"]
    sweeps = [t for t in tasks if t["key"].startswith("sweep_range")]
    merges = [t for t in tasks if t["key"].startswith("merge")]
    print("Nemb %d, logistic map r = 4, m = 3, e = %r; examples/dask_giant.py --ranges %d --threads %d on %d "
          "single-task workers of the test hosts; load average (1 / 5 / 15 min) %s before, %s after"
          % (args.nemb, args.e, args.count, args.threads, args.workers, loads[0], loads[1]))
    print()
    same = found["code"] == 0 and found["out"] == expected
    print("- printed line equal to `tesk -s -o` on the same file: %s" % ("yes" if same else "NO (%s)" % (
        found["err"].strip().splitlines()[-1:] or ["exit %d" % found["code"]])))
    print("- whole time of the script (start to printed line): %.1f s; `tesk -s -o` of the same file, one "
          "process, TESK_THREADS=%d, just before: %.1f s" % (found["whole"], os.cpu_count(), reference_seconds))
    first = min(s["start"] for t in sweeps for s in t["spans"])
    last = max(s["stop"] for t in tasks for s in t["spans"])
    print("- start of the script to the first sweep task (reading the series, connecting, scattering it): %.1f s; "
          "last task to the printed line (the result fetched and finished): %.2f s"
          % (first - found["start"], found["start"] + found["whole"] - last))
    summary(sweeps, "sweep tasks")
    summary(merges, "merge tasks (decode two blobs, merge, encode)")
    moved = [(s["stop"] - s["start"], t) for t in tasks for s in transfers(t)]
    if moved:
        seconds = sorted(m for m, _ in moved)
        print("- transfers of blobs between workers: %d, %.4f s median, %.4f s longest, %.3f s in all"
              % (len(seconds), seconds[len(seconds) // 2], seconds[-1], sum(seconds)))
    print("- peak resident memory of the workers: %s MB" % ", ".join("%.0f" % v for v in found["peaks"].values()))
    return same


def summary(tasks, what):
    if not tasks:
        return
    times = sorted(compute(t) for t in tasks)
    sizes = sorted(t["nbytes"] for t in tasks)
    print("- %d %s: %.3f / %.3f / %.3f s (min / median / max), %.1f s in all; output %.3f / %.3f / %.3f MB"
          % (len(tasks), what, times[0], times[len(times) // 2], times[-1], sum(times), sizes[0] / 1e6,
             sizes[len(sizes) // 2] / 1e6, sizes[-1] / 1e6))


def report_ranges(found, args, loads):
    split = found["split"]
    names = found["names"]
    print("Nemb %d, logistic map r = 4, m = 3, e = %r; ranges of a %d-way split, each swept on w1 with %d "
          "threads; load average (1 / 5 / 15 min) %s before, %s after"
          % (args.nemb, args.e, args.count, args.threads, loads[0], loads[1]))
    print()
    print("- the series (%.1f MB of float32) scattered from the client to %d workers: %.2f s"
          % (found["seriesBytes"] / 1e6, args.workers, found["scatter"]))
    print()
    print("| range | columns | sweep (s) | blob (MB) |")
    print("|---:|---|---:|---:|")
    for t in sorted((t for t in found["tasks"] if t["range"] is not None), key=lambda t: t["range"]):
        k = t["range"]
        print("| %d | %d .. %d | %.1f | %.3f |" % (k, split[k][0], split[k][1], compute(t), t["nbytes"] / 1e6))
    print()
    print("| level | ranges | on | transfer in (s) | from | merge (s) | merged blob (MB) |")
    print("|---:|---|---|---:|---|---:|---:|")
    for t in sorted((t for t in found["tasks"] if t["merge"]), key=lambda t: t["merge"]):
        level, lo, hi = t["merge"]
        moved = transfers(t)
        print("| %d | %d .. %d | %s | %s | %s | %.3f | %.3f |"
              % (level, lo, hi, names.get(t["worker"], t["worker"]),
                 " + ".join("%.4f" % (s["stop"] - s["start"]) for s in moved) or "0 (local)",
                 ", ".join(sorted({names.get(s["source"], s["source"]) for s in moved})) or "-",
                 compute(t), t["nbytes"] / 1e6))
    print()
    print("- peak resident memory of the workers: %s MB" % ", ".join("%.0f" % v for v in found["peaks"].values()))
    return True


def arguments(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("part", choices=["whole", "ranges"], help="what to measure (see above)")
    p.add_argument("--build", default=str(SOURCE / "build"), help="the CMake build folder (default build)")
    p.add_argument("--module", help="folder holding the package tesk (default <build>/python/module)")
    p.add_argument("--python", default="/usr/bin/python3", help="interpreter with dask and numpy")
    p.add_argument("--workers", type=int, default=4, help="worker hosts (default 4)")
    p.add_argument("--threads", type=int, help="sweep threads per task (default 3 for whole, 15 for ranges)")
    p.add_argument("--nemb", type=int, help="embedded vectors (default 10^6 for whole, 10^7 for ranges)")
    p.add_argument("-e", type=float, help="threshold (default the one of RR 5 %% at 10^6 or 10^7)")
    p.add_argument("--count", type=int, help="ranges of the split (default 64 for whole, 256 for ranges)")
    p.add_argument("--pick", type=int, nargs="+", default=[0, 127, 128, 252, 253, 254, 255],
                   help="ranges: the ranges swept (default 0 127 128 252 253 254 255)")
    p.add_argument("--series", help=argparse.SUPPRESS)
    p.add_argument("--drive", action="store_true", help=argparse.SUPPRESS)  # the client's side
    args = p.parse_args(argv)
    whole = args.part == "whole"
    args.threads = args.threads or (3 if whole else 15)
    args.nemb = args.nemb or (10 ** 6 if whole else 10 ** 7)
    args.count = args.count or (64 if whole else 256)
    if args.e is None:
        if args.nemb not in THRESHOLDS:
            p.error("give -e for Nemb %d" % args.nemb)
        args.e = THRESHOLDS[args.nemb]
    return args


def main(argv=None):
    args = arguments(argv)
    if args.drive:
        drive(args)
        return 0
    missing = missing_tools(("ip",))
    if missing:
        print("cluster bench: " + missing, file=sys.stderr)
        return 1
    build = pathlib.Path(args.build).resolve()
    module = args.module or str(build / "python" / "module")
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="tesk-cluster-bench-"))
    series = scratch / "long.txt"
    sh(str(build / "bench" / "tesk_giant_bench"), "series", str(args.nemb), str(series))
    expected, reference_seconds = None, 0.0
    if args.part == "whole":
        start = time.monotonic()
        sh(str(build / "tesk"), "-s", "-i", str(series), "-m", "3", "-e", repr(args.e), "-o",
           str(scratch / "expected.txt"), env=dict(os.environ, TESK_THREADS=str(os.cpu_count())))
        reference_seconds = time.monotonic() - start
        expected = (scratch / "expected.txt").read_text()

    cluster = Cluster("tb%d" % (os.getpid() % 100000), scratch, args.python, module, args.workers)
    good = False
    try:
        cluster.build()
        cluster.start_scheduler()
        for k in range(1, args.workers + 1):
            cluster.start_worker(k)
        cluster.wait_for_workers(args.workers)
        before = load()
        command = [args.python, str(pathlib.Path(__file__).resolve()), args.part, "--drive", "--series", str(series),
                   "--workers", str(args.workers), "--threads", str(args.threads), "--nemb", str(args.nemb),
                   "-e", repr(args.e), "--count", str(args.count), "--pick", *map(str, args.pick)]
        out, err = cluster.client_process(command).communicate()
        if not out.strip():
            print("the client's side failed:\n" + err, file=sys.stderr)
            return 1
        found = json.loads(out)
        loads = (before, load())
        if args.part == "whole":
            good = report_whole(found, args, expected, reference_seconds, loads)
        else:
            good = report_ranges(found, args, loads)
    finally:
        cluster.close()
    if good:
        shutil.rmtree(scratch, ignore_errors=True)
    else:
        print("logs in %s" % scratch, file=sys.stderr)
    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
