#!/usr/bin/env python3
"""One long series across a Dask cluster: partial sweeps of column ranges, merged exactly.

The series is read here (with the command line's reader) and scattered to the
workers once. Each task sweeps one range of columns of an equal-work split;
the partials merge on the workers in a tree of adjacent pairs, and the client
finishes the partial of all columns into the result of one run, bit for bit,
printed as the header and data line that

    tesk -s -i FILE -m M -t T -e E -w W -l L -v V -n NORM -o results.txt

writes (tab-delimited). Without --scheduler the tasks go to a LocalCluster
with one single-threaded worker per core; with --scheduler tcp://host:8786 to
a running cluster, whose workers need the tesk module (cmake --install, or
PYTHONPATH); --threads sets the sweep threads inside each task. When every
worker or the scheduler dies, the script says what was lost and exits with 1,
printing no result.

    python3 examples/dask_giant.py long_series.txt -m 3 -e 0.1 --ranges 256

With --network each range counts the recurrence network of its nodes as
well, and two more lines follow: the network columns of tesk-scan --network
(edges ... degree_max) and their values, equal to tesk.network of the whole
series bit for bit (floats printed exactly, as Python's repr).
"""
import argparse
import concurrent.futures
import os
import sys

import tesk


NETWORK_COLUMNS = ("edges", "density", "transitivity", "global_clustering", "assortativity", "degree_mean",
                   "degree_max")


def sweep_range(series, first, end, settings):
    """One task: the blob of the partial of columns first .. end-1, with its range."""
    blob = tesk.sweep_range(series, first=first, end=end, **settings).to_bytes()
    if os.environ.get("TESK_GIANT_TEST_CORRUPT") == str(first):
        # Test hook: this worker changes one byte of the blob it sends, as a
        # faulty memory or link would.
        blob = blob[:len(blob) // 2] + bytes([blob[len(blob) // 2] ^ 1]) + blob[len(blob) // 2 + 1:]
    return first, end, blob


def partial_of(piece):
    """The partial of a task's blob; a blob changed on its way is named by its columns."""
    first, end, blob = piece
    try:
        return tesk.Partial.from_bytes(blob)
    except ValueError as problem:
        raise ValueError("the partial of columns %d .. %d (end excluded) arrived changed (%s)"
                         % (first, end, problem)) from None


def merge(a, b):
    """One task: the blob of the partial of two adjacent ranges."""
    return a[0], b[1], tesk.merge(partial_of(a), partial_of(b)).to_bytes()


def merged_tree(client, pieces):
    """Adjacent partials merged pairwise, level by level, on the workers."""
    while len(pieces) > 1:
        pairs = [client.submit(merge, a, b, pure=False) for a, b in zip(pieces[0::2], pieces[1::2])]
        pieces = pairs + (pieces[-1:] if len(pieces) % 2 else [])
    return pieces[0]


def run(client, series, ranges, settings):
    """The partial of all columns, swept in about ranges tasks.

    Tasks hand on blobs, each checked where it is read, so that a blob changed
    between two machines fails the run with the columns it held."""
    nemb = tesk.embedded_vectors(series, m=settings["m"], t=settings["t"])
    scattered = client.scatter(series, broadcast=True)
    pieces = [client.submit(sweep_range, scattered, first, end, settings, pure=False)
              for first, end in tesk.split_columns(nemb, ranges)]
    return partial_of(merged_tree(client, pieces).result())


def arguments(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("file", metavar="FILE", help="series file, as the command line's -i")
    p.add_argument("-m", type=int, default=1, help="embedding dimension (default 1)")
    p.add_argument("-t", type=int, default=1, help="embedding delay (default 1)")
    p.add_argument("-e", type=float, default=1.0, help="threshold, 0 or more (default 1)")
    p.add_argument("-w", type=int, default=1, help="Theiler window (default 1)")
    p.add_argument("-l", type=int, default=2, help="minimal diagonal line length (default 2)")
    p.add_argument("-v", type=int, default=2, help="minimal vertical line length (default 2)")
    p.add_argument("-n", "--norm", default="euclidean", help="euclidean, max, min or op (default euclidean)")
    p.add_argument("-D", "--data-delimiter", default="\t", help="column delimiter of the series file (default tab)")
    p.add_argument("--ranges", type=int, default=64, help="column ranges, one task each (default 64)")
    p.add_argument("--threads", type=int, default=1, help="sweep threads in each task, 0 every core (default 1)")
    p.add_argument("--network", action="store_true", help="the recurrence network's measures as well")
    p.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    p.add_argument("--workers", type=int, metavar="N", help="workers of the LocalCluster (default one per core)")
    return p.parse_args(argv)


def main(argv=None):
    args = arguments(argv)
    from dask.distributed import Client, KilledWorker, LocalCluster

    settings = dict(m=args.m, t=args.t, e=args.e, w=args.w, norm=args.norm, threads=args.threads,
                    network=args.network)
    try:
        series = tesk.read_series(args.file, args.data_delimiter)
        if args.ranges < 1:
            raise ValueError("--ranges must be at least 1")
        # One column here refuses what no range could sweep before a cluster starts.
        tesk.sweep_range(series, first=0, end=1, **dict(settings, threads=1))
        nemb = tesk.embedded_vectors(series, m=args.m, t=args.t)
    except (OSError, ValueError) as problem:
        print("ERROR: %s" % problem, file=sys.stderr)
        return 1
    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers or os.cpu_count(), threads_per_worker=1,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        whole = run(client, series, args.ranges, settings)
    except ValueError as problem:
        print("ERROR: %s" % problem, file=sys.stderr)
        return 1
    except (concurrent.futures.CancelledError, KilledWorker) as lost:
        # Every worker or the scheduler is gone: the partials that the
        # workers held went with them.
        print("ERROR: the Dask cluster stopped before the sweep was done (%s: %s); the partial sweeps of its %d "
              "ranges of %d columns are lost and no result was written; run again on a cluster that stays up"
              % (type(lost).__name__, lost, len(tesk.split_columns(nemb, args.ranges)), nemb), file=sys.stderr)
        return 1
    finally:
        try:
            client.close()
            if cluster is not None:
                cluster.close()
        except (OSError, concurrent.futures.CancelledError, concurrent.futures.TimeoutError):
            pass  # a scheduler that is gone cannot be told goodbye
    result = tesk.finish(whole, l=args.l, v=args.v)
    sys.stdout.write(tesk.results_header("\t") + result.results_line("\t"))
    if args.network:
        network = tesk.finish_network(whole)
        sys.stdout.write("\t".join(NETWORK_COLUMNS) + "\n")
        sys.stdout.write("\t".join(repr(getattr(network, name)) for name in NETWORK_COLUMNS) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
