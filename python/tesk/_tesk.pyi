"""Types of the compiled part of tesk; the package re-exports all of it."""
from os import PathLike
from typing import Any, Dict, List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
RESULTS_COLUMNS: List[Tuple[str, str]]

ArrayLike = npt.ArrayLike
Table = Dict[str, np.ndarray]
Norm = str  # 'euclidean', 'max', 'manhattan' (or 'min', 'l1'), 'op'; any case
Kind = Optional[str]  # 'rp', 'crp', 'jrp'; None: 'rp' for one series, 'crp' for two
Normalize = Union[None, bool, str]  # 'zscore', 'unit', 'none'; True: 'zscore'

class Result:
    """One recurrence computation: settings, measures, histograms, points on request."""

    RR: float
    DET: float
    DET_RR: float
    LAM: float
    LAM_DET: float
    L_max: int
    L: float
    L_entr: float
    DIV: float
    V_max: int
    TT: float
    V_entr: float
    T1: float
    T2: float
    nPoints: int
    N: int
    Nemb: int
    kind: str
    norm: str
    m: int
    t: int
    e: float
    e2: Optional[float]
    neighbours: int
    column_thresholds: Optional[npt.NDArray[np.float32]]
    w: int
    l: int
    v: int
    distance_plot: bool
    has_estimators: bool
    histL: npt.NDArray[np.int64]
    histV: npt.NDArray[np.int64]
    cumhistL: npt.NDArray[np.int64]
    histT1: npt.NDArray[np.int64]
    histT2: npt.NDArray[np.int64]
    points: Optional[npt.NDArray[np.int64]]
    distances: Optional[npt.NDArray[np.float32]]
    # rqa(more=True) only, else None.
    more: Optional[Dict[str, Union[int, float]]]
    W: Optional[float]
    W_max: Optional[int]
    W_div: Optional[float]
    W_entr: Optional[float]
    T1_entr: Optional[float]
    T2_entr: Optional[float]
    RPDE: Optional[float]
    MRT: Optional[float]
    NMPRT: Optional[int]
    NRLINE: Optional[int]
    TREND: Optional[float]
    DET_dibo: Optional[float]
    L_dibo: Optional[float]
    L_max_dibo: Optional[int]
    L_entr_dibo: Optional[float]
    DET_censi: Optional[float]
    L_censi: Optional[float]
    L_max_censi: Optional[int]
    L_entr_censi: Optional[float]
    DET_kelo: Optional[float]
    L_kelo: Optional[float]
    L_max_kelo: Optional[int]
    L_entr_kelo: Optional[float]
    def k2(self, *, quiet: bool = False) -> float: ...
    def d2(self, *, quiet: bool = False) -> float: ...
    def slopes(self, *, quiet: bool = False) -> npt.NDArray[np.float32]: ...
    def to_dict(self) -> Dict[str, Any]: ...
    def results_line(self, delimiter: str = "\t") -> str: ...
    def matrix(self, dense: bool = False) -> Any:
        """scipy.sparse.csr_matrix, or a numpy array with dense=True."""
    def __getstate__(self) -> tuple: ...
    def __setstate__(self, state: tuple) -> None: ...

def results_header(delimiter: str = "\t") -> str: ...
def read_series(path: Union[str, PathLike], delimiter: str = "\t") -> npt.NDArray[np.float32]: ...
@overload
def rqa(x: ArrayLike, y: Optional[ArrayLike] = None, *, m: int = 1, t: int = 1, e: Optional[float] = None,
        w: int = 1, l: int = 2, v: int = 2, norm: Norm = "euclidean", kind: Kind = None, points: bool = False,
        progress: bool = False, threads: int = 0, rate: Optional[float] = None,
        e_sd: Optional[float] = None, more: bool = False, e2: Optional[float] = None,
        rate2: Optional[float] = None, normalize: Normalize = None, neighbours: int = 0, w_min: int = 1,
        border_white_lines: bool = True, trend_margin: float = 0.1) -> Result: ...
@overload
def rqa(x: ArrayLike, y: Optional[ArrayLike] = None, *, m: int = 1, t: int = 1, e: Sequence[float] = ...,
        w: int = 1, l: int = 2, v: int = 2, norm: Norm = "euclidean", kind: Kind = None, points: bool = False,
        progress: bool = False, threads: int = 0, rate: None = None, e_sd: None = None,
        more: bool = False, e2: Optional[Sequence[float]] = None, rate2: None = None,
        normalize: Normalize = None, neighbours: Literal[0] = 0, w_min: int = 1,
        border_white_lines: bool = True, trend_margin: float = 0.1) -> List[Result]: ...
@overload
def rqa(x: ArrayLike, y: Optional[ArrayLike] = None, *, m: int = 1, t: int = 1, e: None = None,
        w: int = 1, l: int = 2, v: int = 2, norm: Norm = "euclidean", kind: Kind = None, points: bool = False,
        progress: bool = False, threads: int = 0, rate: Sequence[float] = ...,
        e_sd: None = None, more: bool = False, e2: None = None, rate2: Optional[Sequence[float]] = None,
        normalize: Normalize = None, neighbours: Literal[0] = 0, w_min: int = 1,
        border_white_lines: bool = True, trend_margin: float = 0.1) -> List[Result]: ...
@overload
def windows(x: ArrayLike, y: Optional[ArrayLike] = None, *, width: int, step: int, m: int = 1, t: int = 1,
            e: Optional[float] = None, rate: Optional[float] = None, w: int = 1, l: int = 2, v: int = 2,
            norm: Norm = "euclidean", kind: Kind = None, threads: int = 0,
            results: Literal[False] = False, e2: Optional[float] = None, rate2: Optional[float] = None,
            normalize: Normalize = None, bands: bool = False, bootstrap: Optional[int] = None,
            alpha: Optional[float] = None, band_sample: Optional[Literal["window", "pooled"]] = None,
            seed: Optional[int] = None, neighbours: int = 0) -> Table: ...
@overload
def windows(x: ArrayLike, y: Optional[ArrayLike] = None, *, width: int, step: int, m: int = 1, t: int = 1,
            e: Optional[float] = None, rate: Optional[float] = None, w: int = 1, l: int = 2, v: int = 2,
            norm: Norm = "euclidean", kind: Kind = None, threads: int = 0,
            results: Literal[True], e2: Optional[float] = None, rate2: Optional[float] = None,
            normalize: Normalize = None, bands: Literal[False] = False, bootstrap: None = None,
            alpha: None = None, band_sample: None = None, seed: None = None,
            neighbours: int = 0) -> List[Result]: ...
def threshold_for_rate(x: ArrayLike, rate: float, y: Optional[ArrayLike] = None, *, m: int = 1, t: int = 1,
                       w: int = 1, norm: Norm = "euclidean", kind: Kind = None, threads: int = 0,
                       normalize: Normalize = None) -> float: ...
def correlation_sum(x: ArrayLike, y: Optional[ArrayLike] = None, *, m: int = 1, t: int = 1, w: int = 1,
                    thresholds: Optional[ArrayLike] = None, count: int = 64, norm: Norm = "euclidean",
                    kind: Kind = None, threads: int = 0) -> Table: ...
def lag_profile(x: ArrayLike, y: Optional[ArrayLike] = None, *, max_lag: int, m: int = 1, t: int = 1,
                e: Optional[float] = None, rate: Optional[float] = None, w: int = 1, l: int = 2,
                norm: Norm = "euclidean", kind: Kind = None, threads: int = 0, width: Optional[int] = None,
                step: Optional[int] = None, neighbours: int = 0) -> Table: ...

# Surrogates and the rank test (python/surrogates.cpp).
SurrogateKind = Literal["shuffle", "circular", "block", "ft", "aaft", "iaaft", "twin"]
def surrogates(x: ArrayLike, kind: SurrogateKind = "shuffle", count: int = 1, seed: int = 0, *, first: int = 0,
               block_length: Optional[int] = None, iterations: int = 1000, twin_distance: Optional[int] = None,
               m: Optional[int] = None, t: Optional[int] = None, e: Optional[float] = None,
               rate: Optional[float] = None, norm: Optional[Norm] = None, threads: int = 0) -> np.ndarray: ...
def significance(x: ArrayLike, y: Optional[ArrayLike] = None, *, kind: SurrogateKind = "shuffle", count: int = 19,
                 seed: int = 0, block_length: Optional[int] = None, iterations: int = 1000,
                 twin_distance: Optional[int] = None, m: int = 1, t: int = 1,
                 e: Optional[float] = None, rate: Optional[float] = None, w: int = 1, l: int = 2, v: int = 2,
                 norm: Norm = "euclidean", plot: Kind = None, threads: int = 0, more: bool = False,
                 network: bool = False, paths: bool = False) -> Table: ...
def rank_test(value: float, surrogate_values: ArrayLike) -> Dict[str, Union[float, int]]: ...

# Partial sweeps of column ranges (python/partials.cpp).
class Partial:
    first_column: int
    end_column: int
    nPoints: int
    Nemb: int
    e: float
    network: bool
    def to_bytes(self) -> bytes: ...
    @staticmethod
    def from_bytes(blob: bytes) -> "Partial": ...

def split_columns(Nemb: int, count: int) -> List[Tuple[int, int]]: ...
def embedded_vectors(x: ArrayLike, *, m: int = 1, t: int = 1) -> int: ...
def sweep_range(x: ArrayLike, y: Optional[ArrayLike] = None, *, first: int, end: int, e: float, m: int = 1,
                t: int = 1, w: int = 1, norm: Norm = "euclidean", kind: Kind = None,
                threads: int = 0, network: bool = False) -> Partial: ...
def merge(a: Partial, b: Partial) -> Partial: ...
def finish_network(whole: Partial) -> Network: ...
def finish(whole: Partial, *, l: int = 2, v: int = 2) -> Result: ...

def mutual_information(x: ArrayLike, *, max_delay: int = 100, boxes: int = 16,
                       threads: int = 0) -> Dict[str, Any]: ...
def autocorrelation(x: ArrayLike, *, max_delay: int = 100, threads: int = 0) -> Dict[str, Any]: ...
def false_nearest(x: ArrayLike, *, m_max: int = 10, t: int = 1, norm: str = "euclidean", r_tol: float = 10.0,
                  a_tol: float = 2.0, level: float = 0.01, w: int = 1, threads: int = 0) -> Dict[str, Any]: ...
def cao(x: ArrayLike, *, m_max: int = 10, t: int = 1, tolerance: float = 0.05, w: int = 1,
        threads: int = 0) -> Dict[str, Any]: ...
def suggest_embedding(x: ArrayLike, *, max_delay: int = 100, boxes: int = 16, m_max: int = 10, t: int = 0,
                      norm: str = "euclidean", r_tol: float = 10.0, a_tol: float = 2.0, level: float = 0.01,
                      tolerance: float = 0.05, w: int = 1, threads: int = 0) -> Tuple[int, int, Dict[str, Any]]: ...
def dimension_estimate(x: ArrayLike, *, m_min: int = 1, m_max: int = 10, t: int = 1, w: int = 1,
                       norm: str = "euclidean", convention: str = "tesk",
                       thresholds: Optional[Union[float, Sequence[float]]] = None, lowest: float = 0.01,
                       highest: float = 10.0, count: int = 61, band: float = 0.1, min_width: float = 1.0,
                       min_pairs: int = 50, threads: int = 0) -> Dict[str, Any]: ...

# Recurrence networks (python/network.cpp).
class Network:
    """A recurrence network: the recurrence plot read as an undirected graph."""

    nodes: int
    edges: int
    degree_max: int
    triangles: int
    triples: int
    density: float
    degree_mean: float
    assortativity: float
    transitivity: float
    global_clustering: float
    transitivity_dimension: float
    e: float
    degree_distribution: np.ndarray
    degree: np.ndarray
    node_triangles: np.ndarray
    local_clustering: np.ndarray
    path_length_connected: float
    path_length_all: float
    diameter: int
    closeness: np.ndarray
    betweenness: np.ndarray
    def edges_array(self) -> np.ndarray: ...
    def graph(self) -> Any: ...

def network(x: ArrayLike, y: Optional[ArrayLike] = None, *, m: int = 1, t: int = 1, e: Optional[float] = None,
            rate: Optional[float] = None, w: int = 1, norm: Norm = "euclidean", kind: Kind = None,
            clustering: bool = True, paths: bool = False, threads: int = 0) -> Network: ...

# Inter-system recurrence networks (python/inter_system.cpp).
class InterSystemNetwork:
    """An inter-system recurrence network of two series."""

    nodes: int
    cross_edges: int
    cross_density: float
    cross_triangles_xy: int
    cross_triples_xy: int
    cross_triangles_yx: int
    cross_triples_yx: int
    cross_transitivity_xy: float
    cross_transitivity_yx: float
    cross_global_clustering_xy: float
    cross_global_clustering_yx: float
    cross_degree_xy: np.ndarray
    cross_degree_yx: np.ndarray
    cross_clustering_xy: np.ndarray
    cross_clustering_yx: np.ndarray
    x: Dict[str, Any]
    y: Dict[str, Any]
    e: float
    e2: float
    e_cross: float

def inter_system_network(x: ArrayLike, y: ArrayLike, *, m: int = 1, t: int = 1, e: Optional[float] = None,
                         e2: Optional[float] = None, e_cross: Optional[float] = None, rate: Optional[float] = None,
                         rate2: Optional[float] = None, rate_cross: Optional[float] = None, w: int = 1,
                         norm: Norm = "euclidean", clustering: bool = True, threads: int = 0) -> InterSystemNetwork: ...
