#!/usr/bin/env python3
"""Recurrence quantification over a grid of parameters, spread over a Dask cluster.

Every combination of series file, embedding dimension m and threshold e is one
task that runs tesk.rqa on a worker. The table that comes back has the header
of the command line's results file and one line per run, sorted by series
file, then m, then e, each line written exactly as

    tesk -s -i FILE -m M -e E [options] -o table.txt

appends it. Without --scheduler the runs go to a LocalCluster on this
machine; with --scheduler tcp://host:8786 to a running cluster, whose workers
need the tesk module (cmake --install, or PYTHONPATH). The series are read
here, with the command line's reader, and sent to the workers, so the workers
need no access to the files.

    python3 examples/dask_sweep.py examples/logistic.txt examples/noisy_sine.txt \\
        -m 1 2 3 -e 0.05 0.1 0.2 -o table.txt
"""
import argparse
import sys

import tesk


def run(series, m, e, settings):
    """One task: the results line of one run."""
    result = tesk.rqa(series, m=m, e=e, threads=1, **settings["rqa"])
    return result.results_line(settings["delimiter"])


def grid(files, dimensions, thresholds):
    """The runs in table order: by file, then m, then e."""
    return [(f, m, e) for f in sorted(files) for m in sorted(dimensions) for e in sorted(thresholds)]


def sweep(client, series, dimensions, thresholds, settings):
    """The table's lines, header first; series maps each file name to its array."""
    scattered = {f: client.scatter(x) for f, x in series.items()}
    runs = grid(series, dimensions, thresholds)
    futures = [client.submit(run, scattered[f], m, e, settings, pure=False) for f, m, e in runs]
    return [tesk.results_header(settings["delimiter"])] + client.gather(futures)


def arguments(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("files", nargs="+", metavar="FILE", help="series files, as the command line's -i")
    p.add_argument("-m", type=int, nargs="+", default=[1], metavar="M", help="embedding dimensions (default 1)")
    p.add_argument("-e", type=float, nargs="+", default=[1.0], metavar="E", help="thresholds (default 1)")
    p.add_argument("-t", type=int, default=1, help="embedding delay (default 1)")
    p.add_argument("-w", type=int, default=1, help="Theiler window (default 1)")
    p.add_argument("-l", type=int, default=2, help="minimal diagonal line length (default 2)")
    p.add_argument("-v", type=int, default=2, help="minimal vertical line length (default 2)")
    p.add_argument("-n", "--norm", default="euclidean", help="euclidean, max, min or op (default euclidean)")
    p.add_argument("-d", "--delimiter", default="\t", help="column delimiter of the table (default tab)")
    p.add_argument("-D", "--data-delimiter", default="\t", help="column delimiter of the series files (default tab)")
    p.add_argument("-o", "--output", metavar="FILE", help="write the table here (default standard output)")
    p.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    p.add_argument("--workers", type=int, metavar="N", help="workers of the LocalCluster (default: Dask's choice)")
    return p.parse_args(argv)


def main(argv=None):
    args = arguments(argv)
    from dask.distributed import Client, LocalCluster

    settings = {
        "rqa": dict(t=args.t, w=args.w, l=args.l, v=args.v, norm=args.norm),
        "delimiter": args.delimiter,
    }
    try:
        tesk.rqa([0.0], e=1.0, norm=args.norm)  # refuses an unknown norm before a cluster starts
        series = {f: tesk.read_series(f, args.data_delimiter) for f in args.files}
    except (OSError, ValueError) as problem:
        print("ERROR: %s" % problem, file=sys.stderr)
        return 1
    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, dashboard_address=None)
        client = Client(cluster)
    try:
        lines = sweep(client, series, args.m, args.e, settings)
    except ValueError as problem:  # a run that the grid makes impossible, such as m too large
        print("ERROR: %s" % problem, file=sys.stderr)
        return 1
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    table = "".join(lines)
    if args.output:
        with open(args.output, "w", newline="") as out:
            out.write(table)
    else:
        sys.stdout.write(table)
    return 0


if __name__ == "__main__":
    sys.exit(main())
