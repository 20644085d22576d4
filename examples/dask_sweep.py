#!/usr/bin/env python3
"""Recurrence quantification over a grid of parameters, spread over a Dask cluster.

Every combination of series file, embedding dimension m and delay t is one
task that runs tesk.rqa on a worker, at every threshold of -e (or every
recurrence rate of -r) in one sweep. The table that comes back has the
columns of tesk-scan's table that apply (file, kind, norm, m, t, w, lmin,
vmin, threshold, rate, N, Nemb, nPoints, then RR ... T2), tab-separated, one
row per run, in the order the command line gave the files and values; each
row holds what

    tesk-scan FILE... -m M,... -t T,... -e E,... [options]

writes in those columns, floats in the shortest form that reads back to the
same float32. With --results-file the table is instead the command line's
results file: its header and one line per run, in the same order, each
written exactly as

    tesk -s -i FILE -m M -t T -e E [options] -o table.txt

appends it (-r needs the table: the results file has no threshold column).
Without --scheduler the runs go to a LocalCluster on this machine; with
--scheduler tcp://host:8786 to a running cluster, whose workers need the tesk
module (cmake --install, or PYTHONPATH). The series are read here, with the
command line's reader, and sent to the workers, so the workers need no access
to the files.

    env/bin/python examples/dask_sweep.py examples/logistic.txt examples/noisy_sine.txt \\
        -m 1 2 3 -e 0.05 0.1 0.2 -o table.tsv
"""
import argparse
import math
import sys

import numpy as np

import tesk

# The command line's names of the norms, as tesk-scan's table writes them.
NORMS = {"euclidean": "euclidean", "max": "max", "min": "manhattan", "op": "op"}
SETTINGS = ["file", "kind", "norm", "m", "t", "w", "lmin", "vmin", "threshold", "rate", "N", "Nemb", "nPoints"]
COLUMNS = SETTINGS + [attribute for _, attribute in tesk.RESULTS_COLUMNS]


def shortest(value):
    """A float32 in the shortest text that reads back to it, as C++'s std::to_chars writes it:
    fixed or scientific notation, whichever is shorter (fixed on a tie); 0 for -0."""
    value = np.float32(value)
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    if value == 0:
        return "0"
    fixed = np.format_float_positional(value, unique=True, trim="-")
    scientific = np.format_float_scientific(value, unique=True, trim="-", exp_digits=2)
    return fixed if len(fixed) <= len(scientific) else scientific


def row(file, result, rate):
    """One table row of a run."""
    cells = [file, result.kind.upper(), NORMS[result.norm], result.m, result.t, result.w, result.l, result.v,
             shortest(result.e), "" if rate is None else repr(rate), result.N, result.Nemb, result.nPoints]
    for _, attribute in tesk.RESULTS_COLUMNS:
        value = getattr(result, attribute)
        cells.append(value if isinstance(value, int) else shortest(value))
    return "\t".join(str(c) for c in cells) + "\n"


def run(file, series, m, t, settings):
    """One task: the lines of the runs of one file, m and t, at every threshold or rate, from one sweep."""
    rates = settings["rates"]
    choice = dict(rate=rates) if rates else dict(e=settings["thresholds"])
    results = tesk.rqa(series, m=m, t=t, threads=1, **choice, **settings["rqa"])
    if settings["results_file"]:
        return [r.results_line(settings["delimiter"]) for r in results]
    return [row(file, r, rate) for r, rate in zip(results, rates or [None] * len(results))]


def grid(files, dimensions, delays):
    """The tasks in table order: by file, then m, then t, each in the order given."""
    return [(f, m, t) for f in files for m in dimensions for t in delays]


def sweep(client, series, files, settings):
    """The table's lines, header first; series maps each file name to its array."""
    scattered = {f: client.scatter(series[f]) for f in dict.fromkeys(files)}
    futures = [client.submit(run, f, scattered[f], m, t, settings, pure=False)
               for f, m, t in grid(files, settings["m"], settings["t"])]
    header = (tesk.results_header(settings["delimiter"]) if settings["results_file"]
              else "\t".join(COLUMNS) + "\n")
    return [header] + [line for lines in client.gather(futures) for line in lines]


def arguments(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("files", nargs="+", metavar="FILE", help="series files, as the command line's -i")
    p.add_argument("-m", type=int, nargs="+", default=[1], metavar="M", help="embedding dimensions (default 1)")
    p.add_argument("-t", type=int, nargs="+", default=[1], metavar="T", help="embedding delays (default 1)")
    choice = p.add_mutually_exclusive_group(required=True)
    choice.add_argument("-e", type=float, nargs="+", metavar="E", help="thresholds above 0")
    choice.add_argument("-r", type=float, nargs="+", metavar="R",
                        help="recurrence rates in (0, 1]: each run at the smallest threshold reaching it")
    p.add_argument("-w", type=int, default=1, help="Theiler window (default 1)")
    p.add_argument("-l", type=int, default=2, help="minimal diagonal line length (default 2)")
    p.add_argument("-v", type=int, default=2, help="minimal vertical line length (default 2)")
    p.add_argument("-n", "--norm", default="euclidean", help="euclidean, max, min or op (default euclidean)")
    p.add_argument("--results-file", action="store_true",
                   help="write the command line's results file (tesk -s -o) instead of tesk-scan's columns")
    p.add_argument("-d", "--delimiter", default="\t", help="column delimiter of the results file (default tab)")
    p.add_argument("-D", "--data-delimiter", default="\t", help="column delimiter of the series files (default tab)")
    p.add_argument("-o", "--output", metavar="FILE", help="write the table here (default standard output)")
    p.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    p.add_argument("--workers", type=int, metavar="N", help="workers of the LocalCluster (default: Dask's choice)")
    args = p.parse_args(argv)
    if args.results_file and args.r:
        p.error("--results-file has no threshold column to show the thresholds that -r chooses; drop one of them")
    return args


def main(argv=None):
    args = arguments(argv)
    from dask.distributed import Client, LocalCluster

    settings = {
        "rqa": dict(w=args.w, l=args.l, v=args.v, norm=args.norm),
        "m": args.m, "t": args.t, "thresholds": args.e, "rates": args.r,
        "results_file": args.results_file, "delimiter": args.delimiter,
    }
    try:
        # An unknown norm, a threshold or a rate that no run takes are refused before a cluster starts.
        tesk.rqa(np.arange(4.0), norm=args.norm, e=1.0)
        for e in args.e or []:
            if not e > 0:
                raise ValueError("-e %r counts no pair; give thresholds above 0, as -e 0.1" % e)
        for rate in args.r or []:
            if not 0 < rate <= 1:
                raise ValueError("-r %r is no recurrence rate; give rates above 0 and at most 1, as -r 0.05" % rate)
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
        lines = sweep(client, series, args.files, settings)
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
