"""Recurrence plots and recurrence quantification analysis of time series.

tesk.rqa(x, ...) computes one run and returns a tesk.Result with the measures
of the command line's results file, the histograms and the estimators. The
computing is done by the compiled part, tesk._tesk, which this package wraps.
"""
from ._tesk import RESULTS_COLUMNS, Result, __version__, read_series, results_header, rqa

__all__ = ["RESULTS_COLUMNS", "Result", "read_series", "results_header", "rqa"]
