"""The computation runs without the interpreter lock."""
import threading
import time

import numpy as np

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
