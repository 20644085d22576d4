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

With --surrogates KIND --surrogate-count M --seed S each row gains the rank
test of every measure against M surrogates, the columns p_X, p_low_X,
p_two_X, q025_X, q50_X, q975_X of

    tesk-scan FILE... -m M,... -e E,... --surrogates KIND --surrogate-count M --seed S

bit for bit: the surrogates are spread over the workers in tasks of
--surrogates-per-task each, made by the library (surrogate k of seed S has a
random stream of its own, fixed by S and k, so neither the number of workers
nor the way the surrogates are shared out changes a bit), each analysed
exactly as the data (with -r at its own threshold for each rate), and the
rank tests computed by the library from the measures gathered in surrogate
order.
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
MEASURES = [attribute for _, attribute in tesk.RESULTS_COLUMNS]  # RR ... T2, each tested against surrogates
COLUMNS = SETTINGS + MEASURES
# The rank test's columns, per measure in the order of the measures.
TESTS = ["p", "p_low", "p_two", "q025", "q50", "q975"]
SIGNIFICANCE_COLUMNS = ["%s_%s" % (test, measure) for measure in MEASURES for test in TESTS]


def shortest(value, precision=np.float32):
    """A float32 (or with precision=np.float64 a double) in the shortest text that reads back
    to it, as C++'s std::to_chars writes it: fixed or scientific notation, whichever is
    shorter (fixed on a tie); 0 for -0."""
    value = precision(value)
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


def analysed(series, m, t, settings):
    """The runs of a series at every threshold or rate of the settings, from one sweep."""
    rates = settings["rates"]
    choice = dict(rate=rates) if rates else dict(e=settings["thresholds"])
    return tesk.rqa(series, m=m, t=t, threads=1, **choice, **settings["rqa"])


def measures(results):
    """Per run, its measures RR ... T2 as numbers, as the rank test takes them."""
    return [[float(getattr(r, name)) for name in MEASURES] for r in results]


def run(file, series, m, t, settings):
    """One task: the lines of the runs of one file, m and t, at every threshold or rate, from one
    sweep, and their measures."""
    rates = settings["rates"]
    results = analysed(series, m, t, settings)
    if settings["results_file"]:
        return [r.results_line(settings["delimiter"]) for r in results], measures(results)
    return [row(file, r, rate) for r, rate in zip(results, rates or [None] * len(results))], measures(results)


def surrogate_measures(series, m, t, first, count, settings):
    """One task: the measures of surrogates first .. first+count-1 of a series, each analysed as
    the data (a rate finds each surrogate's own threshold)."""
    made = tesk.surrogates(series, first=first, count=count, **settings["surrogates"])
    return [measures(analysed(surrogate, m, t, settings)) for surrogate in made]


def shares(count, per_task):
    """The surrogates 0 .. count-1 in tasks of per_task, as (first, count)."""
    return [(first, min(per_task, count - first)) for first in range(0, count, per_task)]


def significance_cells(data, surrogates):
    """tesk-scan's rank-test cells of one row: data holds the row's measures, surrogates each
    surrogate's, in surrogate order. p-values are doubles; quantiles are written as floats, as
    the measures are, but those of the counts L_max and V_max as doubles (a half between two)."""
    cells = []
    for i, name in enumerate(MEASURES):
        test = tesk.rank_test(data[i], [s[i] for s in surrogates])
        quantiles = np.float64 if name in ("L_max", "V_max") else np.float32
        cells += [shortest(test[k], np.float64) for k in TESTS[:3]] + [shortest(test[k], quantiles) for k in TESTS[3:]]
    return cells


def grid(files, dimensions, delays):
    """The tasks in table order: by file, then m, then t, each in the order given."""
    return [(f, m, t) for f in files for m in dimensions for t in delays]


def sweep(client, series, files, settings):
    """The table's lines, header first; series maps each file name to its array."""
    scattered = {f: client.scatter(series[f]) for f in dict.fromkeys(files)}
    cells = grid(files, settings["m"], settings["t"])
    runs = [client.submit(run, f, scattered[f], m, t, settings, pure=False) for f, m, t in cells]
    tested = settings.get("surrogates")
    if tested:
        count, per_task = settings["surrogate_count"], settings["surrogates_per_task"]
        tests = [[client.submit(surrogate_measures, scattered[f], m, t, first, n, settings, pure=False)
                  for first, n in shares(count, per_task)] for f, m, t in cells]
    if settings["results_file"]:
        header = tesk.results_header(settings["delimiter"])
    else:
        header = "\t".join(COLUMNS + (SIGNIFICANCE_COLUMNS if tested else [])) + "\n"
    lines = [header]
    for k, (rows, values) in enumerate(client.gather(runs)):
        if not tested:
            lines += rows
            continue
        made = [surrogate for share in client.gather(tests[k]) for surrogate in share]
        for j, (line, data) in enumerate(zip(rows, values)):
            test = significance_cells(data, [surrogate[j] for surrogate in made])
            lines.append(line[:-1] + "\t" + "\t".join(test) + "\n")
    return lines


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
    p.add_argument("--surrogates", metavar="KIND",
                   help="test every measure against surrogates: shuffle, circular, block, ft, aaft or iaaft")
    p.add_argument("--surrogate-count", type=int, default=19, metavar="M",
                   help="surrogates per run (default 19: a one-sided test at 5 %%; 39 for a two-sided one)")
    p.add_argument("--seed", type=int, default=0, metavar="S", help="seed of the surrogates (default 0)")
    p.add_argument("--block-length", type=int, metavar="L", help="data points per block of block surrogates")
    p.add_argument("--surrogates-per-task", type=int, default=10, metavar="K",
                   help="surrogates made and analysed in one task (default 10); the results do not depend on it")
    p.add_argument("-o", "--output", metavar="FILE", help="write the table here (default standard output)")
    p.add_argument("--scheduler", metavar="ADDRESS", help="address of a running Dask scheduler")
    p.add_argument("--workers", type=int, metavar="N", help="workers of the LocalCluster (default: Dask's choice)")
    args = p.parse_args(argv)
    if args.results_file and args.r:
        p.error("--results-file has no threshold column to show the thresholds that -r chooses; drop one of them")
    if args.surrogates is None:
        for given, name in ((args.block_length, "--block-length"), (args.surrogate_count != 19, "--surrogate-count"),
                            (args.seed != 0, "--seed")):
            if given:
                p.error("%s needs --surrogates KIND (as --surrogates shuffle)" % name)
    elif args.results_file:
        p.error("--results-file has no columns for the rank tests of --surrogates; drop one of them")
    elif args.surrogates.lower() == "twin":
        p.error("twin surrogates depend on each threshold's plot, which this sweep does not split into tasks; "
                "use tesk-scan --surrogates twin or tesk.significance(kind='twin')")
    if args.surrogate_count < 1 or args.surrogates_per_task < 1:
        p.error("--surrogate-count and --surrogates-per-task must be at least 1")
    if args.seed < 0:
        p.error("--seed must be 0 or more")
    return args


def main(argv=None):
    args = arguments(argv)
    from dask.distributed import Client, LocalCluster

    settings = {
        "rqa": dict(w=args.w, l=args.l, v=args.v, norm=args.norm),
        "m": args.m, "t": args.t, "thresholds": args.e, "rates": args.r,
        "results_file": args.results_file, "delimiter": args.delimiter,
        "surrogates": None if args.surrogates is None else dict(kind=args.surrogates, seed=args.seed,
                                                                 block_length=args.block_length),
        "surrogate_count": args.surrogate_count, "surrogates_per_task": args.surrogates_per_task,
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
        for f in series if settings["surrogates"] else []:
            # An unknown kind, or a block length that a series cannot take.
            tesk.surrogates(series[f], count=1, **settings["surrogates"])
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
