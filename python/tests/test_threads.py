"""The computation runs without the interpreter lock, and in the default floating-point state."""
import ctypes
import ctypes.util
import platform
import threading
import time

import numpy as np
import pytest

import tesk

rng = np.random.default_rng(3)
SERIES = [np.cumsum(rng.standard_normal(1500)).astype(np.float32) for _ in range(2)]
SETTINGS = [dict(m=3, e=2.0), dict(m=2, t=2, e=1.0, norm="max")]


def snapshot(result):
    return result.to_dict(), [h.tolist() for h in (result.histL, result.histV, result.cumhistL,
                                                    result.histT1, result.histT2)]


def test_two_threads_give_the_results_of_one_after_the_other():
    one_after_the_other = [snapshot(tesk.rqa(x, **s)) for x, s in zip(SERIES, SETTINGS)]
    together = [None, None]

    def work(k):
        together[k] = snapshot(tesk.rqa(SERIES[k], **SETTINGS[k]))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert together == one_after_the_other


def test_other_python_threads_run_during_a_computation():
    # A series long enough that holding the lock would show as a long stall.
    n, alone = 2500, 0.0
    while alone < 0.2 and n < 100000:
        n *= 2
        x = np.cumsum(rng.standard_normal(n)).astype(np.float32)
        started = time.perf_counter()
        tesk.rqa(x, m=3, e=1.0)
        alone = time.perf_counter() - started

    finished = threading.Event()
    worker = threading.Thread(target=lambda: (tesk.rqa(x, m=3, e=1.0), finished.set()))
    ticks, longest_gap = 0, 0.0
    last = time.perf_counter()
    worker.start()
    while not finished.is_set():
        now = time.perf_counter()
        longest_gap = max(longest_gap, now - last)
        last = now
        ticks += 1
        time.sleep(0.001)
    worker.join()
    assert ticks > 10 and longest_gap < 0.5 * alone


def test_flush_to_zero_set_by_other_code_changes_nothing():
    # Another extension may set flush-to-zero and denormals-are-zero for its
    # thread; the results must stay those of the default state, and the
    # caller's state must be left as it was.
    if platform.machine() != "x86_64" or platform.libc_ver()[0] != "glibc":
        pytest.skip("sets MXCSR through glibc's x86-64 fenv_t")
    libm = ctypes.CDLL(ctypes.util.find_library("m"))
    x = np.arange(40) % 9 * 1e-39  # float64, subnormal once converted to float32
    settings = dict(m=2, e=1.5e-39)
    expected = tesk.rqa(x, **settings).results_line()

    environment = (ctypes.c_ubyte * 32)()
    libm.fegetenv(environment)
    default = bytes(environment)
    mxcsr = int.from_bytes(default[28:32], "little")
    environment[28:32] = list((mxcsr | 0x8040).to_bytes(4, "little"))  # FTZ and DAZ
    try:
        libm.fesetenv(environment)
        flushed = x[1:2].astype(np.float32) == 0  # the state took effect here
        result = tesk.rqa(x, **settings)
        libm.fegetenv(environment)
        state_after = int.from_bytes(bytes(environment)[28:32], "little")
    finally:
        restored = (ctypes.c_ubyte * 32).from_buffer_copy(default)
        libm.fesetenv(restored)
    control = ~0x3F  # the low six bits are the sticky exception flags
    assert flushed[0] and state_after & control == (mxcsr | 0x8040) & control
    assert result.results_line() == expected and result.RR > 0
