#!/usr/bin/env python3
"""Runs a command and reports its wall time and the peak of the resident
memory summed over it and all its descendants (sampled every 0.2 s from /proc),
as a LocalCluster's workers are processes of their own.

    bench/peak_memory.py python3 examples/dask_giant.py series.txt -m 3 -e 0.1
"""
import os
import subprocess
import sys
import time


def tree_rss_kb(root):
    children = {}
    rss = {}
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/status" % pid) as f:
                kb = next((int(line.split()[1]) for line in f if line.startswith("VmRSS:")), 0)
        except (OSError, StopIteration, IndexError, ValueError):
            continue
        children.setdefault(int(fields[1]), []).append(int(pid))
        rss[int(pid)] = kb
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += rss.get(pid, 0)
        todo.extend(children.get(pid, []))
    return total


def main():
    start = time.monotonic()
    child = subprocess.Popen(sys.argv[1:])
    peak = 0
    while child.poll() is None:
        peak = max(peak, tree_rss_kb(child.pid))
        time.sleep(0.2)
    print("wall %.1f s, peak resident memory of the process tree %.0f MB" % (time.monotonic() - start, peak / 1024),
          file=sys.stderr)
    return child.returncode


if __name__ == "__main__":
    sys.exit(main())
