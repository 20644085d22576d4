"""Recurrence plots and recurrence quantification analysis of time series.

tesk.rqa(x, ...) computes one run and returns a tesk.Result with the measures
of the command line's results file, the histograms and the estimators; the
other functions read series, choose thresholds, scan them and slide windows
along a series. Tables come back as dicts of numpy arrays (tesk.to_frame makes
a pandas.DataFrame of one); tesk.plot and tesk.plot_windows draw with
matplotlib. The computing is done by the compiled part, tesk._tesk, with the
library's own code, so every value equals the command line's bit for bit.
The computing runs without the interpreter lock on worker threads:
threads=0, the default of every function, takes every core; results never
depend on the number of threads.
"""
import os as _os

import numpy as _np

from ._tesk import (RESULTS_COLUMNS, Result, __version__, correlation_sum, read_series, results_header, rqa,
                    threshold_for_rate, windows)
from ._tesk import Partial, embedded_vectors, finish, finish_network, merge, split_columns, sweep_range
from ._tesk import Network, network
from ._tesk import lag_profile
from ._tesk import autocorrelation, cao, dimension_estimate, false_nearest, mutual_information, suggest_embedding
from ._tesk import rank_test, significance, surrogates

__all__ = ["Network", "RESULTS_COLUMNS", "Partial", "Result", "autocorrelation", "cao", "correlation_sum", "dimension_estimate",
           "embedded_vectors", "false_nearest", "finish", "finish_network", "merge", "mutual_information", "network", "plot", "plot_embedding",
           "plot_windows", "read_series", "results_header", "rqa", "split_columns", "suggest_embedding",
           "sweep_range", "threshold_for_rate", "to_frame", "windows"]
__all__ += ["lag_profile"]  # python/lag_profiles.cpp
__all__ += ["rank_test", "significance", "surrogates"]  # python/surrogates.cpp


def _require(module, purpose, debian):
    """Imports an optional package, or says which one to install."""
    import importlib

    try:
        return importlib.import_module(module)
    except ImportError as missing:
        raise ImportError("%s needs %s (Debian package %s)" % (purpose, module.split(".")[0], debian)) from missing


def _available_memory():
    """Bytes of memory the system could give now, or None when it does not say."""
    try:
        return _os.sysconf("SC_AVPHYS_PAGES") * _os.sysconf("SC_PAGE_SIZE")
    except (ValueError, OSError, AttributeError):
        return None


def _matrix(self, dense=False):
    """The recurrence matrix of a run made with points=True.

    M[i, j] is the point (i+1, j+1) of the command line's point list: i a
    vector of the first series, j of the second (of the first again for an
    RP). Pairs that the Theiler window leaves out, the line of identity
    among them for w >= 1, are not recurrent.

    Returns a scipy.sparse CSR matrix of shape (Nemb, Nemb): int8 ones at the
    recurrent pairs, or for a distance plot the float32 distances of every pair
    outside the Theiler band, a distance of 0 kept as an explicit entry. With
    dense=True a numpy array instead: int8 zeros and ones, or float32
    distances with NaN in the band. A dense matrix larger than the memory
    available is refused with MemoryError.
    """
    if self.points is None:
        raise ValueError("this result has no points; run tesk.rqa(..., points=True) to get its matrix")
    n = self.Nemb
    i, j = self.points[:, 0], self.points[:, 1]
    values = self.distances if self.distance_plot else _np.ones(len(i), dtype=_np.int8)
    if dense:
        dtype = _np.float32 if self.distance_plot else _np.int8
        size = n * n * _np.dtype(dtype).itemsize
        available = _available_memory()
        if available is not None and size > available:
            raise MemoryError("a dense %d x %d matrix of %s needs %.3g GB, more than the %.3g GB available; "
                              "use the sparse form, r.matrix()" % (n, n, _np.dtype(dtype).name, size / 1e9,
                                                                   available / 1e9))
        m = _np.full((n, n), _np.nan if self.distance_plot else 0, dtype=dtype)
        m[i, j] = values
        return m
    sparse = _require("scipy.sparse", "Result.matrix", "python3-scipy")
    # The list holds each pair once, so no entries are summed; zeros stay explicit.
    return sparse.csr_matrix((values, (i, j)), shape=(n, n))


Result.matrix = _matrix


def graph(self):
    """The network as a networkx.Graph: nodes 0 .. N-1 (isolated ones too) and
    its edges, computed again from the series (see edges_array)."""
    nx = _require("networkx", "Network.graph", "python3-networkx")
    g = nx.Graph()
    g.add_nodes_from(range(self.nodes))
    g.add_edges_from(self.edges_array().tolist())
    return g


Network.graph = graph
del graph


# A result's settings under the companion command's column names, in its
# order, with their types; the measures follow as RESULTS_COLUMNS names them.
_RESULT_COLUMNS = [("kind", "kind", object), ("norm", "norm", object)] + [
    (name, attribute, _np.int64) for name, attribute in (("m", "m"), ("t", "t"), ("w", "w"), ("lmin", "l"),
                                                         ("vmin", "v"))] + [
    ("threshold", "e", _np.float32), ("N", "N", _np.int64), ("Nemb", "Nemb", _np.int64),
    ("nPoints", "nPoints", _np.int64)] + [
    (attribute, attribute, _np.int64 if attribute in ("L_max", "V_max") else _np.float32)
    for _, attribute in RESULTS_COLUMNS]


def to_frame(table):
    """A pandas.DataFrame of a table (a dict of equally long numpy arrays), columns in their order;
    or of a tesk.Result or a list of them, one row each: kind, norm, m, t, w, lmin, vmin, threshold
    (float32), N, Nemb, nPoints and the measures RR ... T2, named as the companion command's table."""
    pandas = _require("pandas", "tesk.to_frame", "python3-pandas")
    if isinstance(table, Result):
        table = [table]
    if isinstance(table, (list, tuple)):
        if not all(isinstance(r, Result) for r in table):
            raise TypeError("to_frame() takes a table (a dict of arrays), a tesk.Result or a list of them; "
                            "this list holds something else")
        return pandas.DataFrame({name: _np.asarray([getattr(r, attribute) for r in table], dtype=dtype)
                                 for name, attribute, dtype in _RESULT_COLUMNS})
    if not isinstance(table, dict):
        raise TypeError("to_frame() takes a table (a dict of arrays), a tesk.Result or a list of them, not %s"
                        % type(table).__name__)
    return pandas.DataFrame({name: _np.asarray(column) for name, column in table.items()})


# Above this many vectors a side the plot shades blocks of vectors instead of
# drawing every pair, as the companion command's PNG does above its size.
_PLOT_SIZE = 2000


def _blocks(n, w, i, j, weights, size):
    """Per block of ceil(n/size) vectors a side: the sum of the pairs' weights,
    the number of the block's pairs outside the Theiler band, and the block's side."""
    block = -(-n // size)
    cells = -(-n // block)
    sums = _np.zeros((cells, cells))
    _np.add.at(sums, (i // block, j // block), weights)
    edges = _np.minimum(_np.arange(cells + 1) * block, n)
    widths = _np.diff(edges)
    counted = _np.outer(widths, widths).astype(_np.float64)
    if w > 0:
        # The band |i - j| < w meets only blocks near the diagonal: count, for
        # every row, how much of the band lies in each column block.
        for a in range(cells):
            rows = _np.arange(edges[a], edges[a + 1])[:, None]
            low, high = _np.maximum(edges[None, :-1], rows - w + 1), _np.minimum(edges[None, 1:], rows + w)
            counted[a] -= _np.maximum(high - low, 0).sum(axis=0)
    return sums, counted, block


def plot(r, ax=None, times=None, absolute_grey=False):
    """Draws the recurrence plot of a run made with points=True with matplotlib.

    As the companion command draws it: vector i of the first series from left
    to right, j from bottom to top, recurrent pairs black on white; a distance
    plot in viridis with a colour bar. Above 2000 vectors a side each pixel is
    a block of vectors, its grey the share of its pairs outside the Theiler
    band that recur, scaled so that the largest share in the picture is black
    (absolute_grey=True: a share of 1 is black, so that the greys of pictures
    compare; for a distance plot the mean distance). The axes
    count vectors from 0, or show times[i] when an evenly spaced array of times
    (one per vector at least) is given. Draws into ax, or a new figure's axes;
    returns the axes.
    """
    pyplot = _require("matplotlib.pyplot", "tesk.plot", "python3-matplotlib")
    if r.points is None:
        raise ValueError("this result has no points; run tesk.rqa(..., points=True) to plot it")
    if ax is None:
        ax = pyplot.figure().add_subplot()
    n = r.Nemb
    i, j = r.points[:, 0], r.points[:, 1]
    block = 1
    if n <= _PLOT_SIZE:
        image = r.matrix(dense=True).astype(_np.float32)
    elif r.distance_plot:
        sums, counted, block = _blocks(n, r.w, i, j, r.distances, _PLOT_SIZE)
        image = _np.where(counted > 0, sums / _np.maximum(counted, 1), _np.nan).astype(_np.float32)
    else:
        counts, counted, block = _blocks(n, r.w, i, j, _np.ones(len(i)), _PLOT_SIZE)
        image = _np.where(counted > 0, counts / _np.maximum(counted, 1), 0).astype(_np.float32)
    low, high = -0.5, (image.shape[0] * block) - 0.5
    if times is not None:
        times = _np.asarray(times, dtype=_np.float64)
        if times.ndim != 1 or len(times) < n:
            raise ValueError("times must give one time per vector (%d at least)" % n)
        step = (times[n - 1] - times[0]) / (n - 1) if n > 1 else 1.0
        low, high = times[0] + low * step, times[0] + high * step
    extent = (low, high, low, high)
    if r.distance_plot:
        shown = ax.imshow(image.T, origin="lower", cmap="viridis", extent=extent, interpolation="nearest",
                          vmin=0, vmax=_np.nanmax(image) if _np.isfinite(image).any() else 1)
        ax.figure.colorbar(shown, ax=ax, label="distance")
    else:
        # A long series or a low rate leaves every block share small: scaled to
        # the largest, the structure shows instead of a uniform light grey.
        largest = 1.0 if absolute_grey or block == 1 or not (image.max() > 0) else float(image.max())
        ax.imshow(image.T, origin="lower", cmap="binary", extent=extent, interpolation="nearest", vmin=0, vmax=largest)
    unit = "time" if times is not None else "vector"
    ax.set_xlabel("i (%s of x)" % unit)
    ax.set_ylabel("j (%s of %s)" % (unit, "x" if r.kind == "rp" else "y"))
    threshold = "distances" if r.distance_plot else "e=%.6g" % r.e
    ax.set_title("%s %s m=%d t=%d %s" % (r.kind.upper(), r.norm, r.m, r.t, threshold))
    return ax


def plot_windows(table, measures=("RR", "DET"), axes=None, times=None):
    """Draws measures of a windowed run over time with matplotlib.

    Each window is placed at its centre, (first_point + last_point) / 2, or at
    the time of that data point when times (one per data point) are given.
    One panel per measure, sharing the time axis. A measure with a band (the
    columns X_band_low, X_band_high and X_outside of tesk.windows(...,
    bands=True) or tesk-scan --bands) has the band shaded grey behind its
    curve and the windows outside it marked by red dots. Draws into axes (as
    many as measures) or a new figure's; returns the axes.
    """
    pyplot = _require("matplotlib.pyplot", "tesk.plot_windows", "python3-matplotlib")
    measures = [measures] if isinstance(measures, str) else list(measures)
    if axes is None:
        _, axes = pyplot.subplots(len(measures), 1, sharex=True, squeeze=False)
        axes = list(axes[:, 0])
    centre = (_np.asarray(table["first_point"]) + _np.asarray(table["last_point"])) / 2
    if times is not None:
        centre = _np.interp(centre, _np.arange(len(times)), _np.asarray(times, dtype=_np.float64))
    for ax, name in zip(axes, measures):
        values = _np.asarray(table[name], dtype=_np.float64)
        if name + "_band_low" in table:
            low = _np.asarray(table[name + "_band_low"], dtype=_np.float64)
            high = _np.asarray(table[name + "_band_high"], dtype=_np.float64)
            ax.fill_between(centre, low, high, color="0.8", linewidth=0, label="band")
            outside = _np.asarray(table[name + "_outside"]).astype(bool)
            ax.plot(centre[outside], values[outside], linestyle="none", marker="o", markersize=3, color="tab:red",
                    label="outside the band")
        ax.plot(centre, values, color="black", linewidth=1)
        ax.set_ylabel(name)
    axes[-1].set_xlabel("time" if times is not None else "data point (window centre)")
    return axes


def _curve_kind(curves):
    """Which function's dict curves is: the name of its panel."""
    for key, kind in (("D2_estimate", "dimension_estimate"), ("I", "mutual_information"), ("r", "autocorrelation"),
                      ("false_by_ratio", "false_nearest"), ("E1", "cao")):
        if key in curves:
            return kind
    raise ValueError("curves must be the details of tesk.suggest_embedding or the dict of tesk.mutual_information, "
                     "autocorrelation, false_nearest, cao or dimension_estimate")


def plot_embedding(curves, axes=None):
    """Draws the curves behind a choice of embedding with matplotlib.

    curves is the details dict of tesk.suggest_embedding (one panel each for
    the mutual information, the autocorrelation, the false nearest neighbours
    and Cao's E1 and E2) or the dict of one of tesk.mutual_information,
    autocorrelation, false_nearest, cao and dimension_estimate (its panel
    alone: the local slopes of each m with its scaling region). A suggestion
    is marked by a dashed line. Draws into axes (one per panel), or a new
    figure's; returns the axes.
    """
    pyplot = _require("matplotlib.pyplot", "tesk.plot_embedding", "python3-matplotlib")
    if "delay_rule" in curves:
        panels = [(name, curves[name]) for name in ("mutual_information", "autocorrelation", "false_nearest", "cao")]
    else:
        panels = [(_curve_kind(curves), curves)]
    if axes is None:
        figure = pyplot.figure(figsize=(4.5 * len(panels), 3.5))
        axes = [figure.add_subplot(1, len(panels), k + 1) for k in range(len(panels))]
    axes = list(_np.atleast_1d(axes))
    if len(axes) < len(panels):
        raise ValueError("axes must hold %d axes, one per panel" % len(panels))

    def mark(ax, value, label):
        for v in _np.atleast_1d(value):
            if v > 0:
                ax.axvline(v, color="grey", linestyle="--", linewidth=1, label="%s %d" % (label, v))

    for ax, (kind, c) in zip(axes, panels):
        if kind == "mutual_information":
            ax.plot(c["tau"], c["I"])
            mark(ax, c["first_minimum"], "first minimum")
            ax.set_xlabel("delay")
            ax.set_ylabel("mutual information (nats)")
        elif kind == "autocorrelation":
            ax.plot(c["tau"], c["r"])
            ax.axhline(_np.exp(-1), color="grey", linewidth=0.5)
            ax.axhline(0, color="grey", linewidth=0.5)
            mark(ax, c["first_below_1_e"], "below 1/e")
            ax.set_xlabel("delay")
            ax.set_ylabel("autocorrelation")
        elif kind == "false_nearest":
            ax.plot(c["m"], 100 * _np.asarray(c["share"]), marker="o")
            mark(ax, c["suggestion"], "m")
            ax.set_xlabel("m")
            ax.set_ylabel("false nearest neighbours (%)")
        elif kind == "cao":
            ax.plot(c["m"], c["E1"], marker="o", label="E1")
            ax.plot(c["m"], c["E2"], marker="s", label="E2")
            mark(ax, c["suggestion"], "m")
            ax.set_xlabel("m")
            ax.set_ylabel("E1, E2")
        else:
            logs = _np.log(c["r"])
            middle = (logs[1:] + logs[:-1]) / 2
            for row, m in enumerate(c["m"]):
                line, = ax.plot(_np.exp(middle), c["slope"][row][1:], label="m=%d" % m)
                first, last = c["region_first"][row], c["region_last"][row]
                if first >= 0:
                    ax.plot(_np.exp(middle[first:last]), c["slope"][row][first + 1:last + 1], color=line.get_color(),
                            linewidth=3)
            ax.set_xscale("log")
            ax.set_xlabel("threshold")
            ax.set_ylabel("local slope d ln C / d ln e (region bold)")
        ax.legend(fontsize="small")
    return axes
