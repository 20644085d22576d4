#!/usr/bin/env python3
"""One long series on a small Dask cluster of this machine's own test hosts.

A scheduler, a client and four workers, each in a network namespace of its
own, talk over a bridge in a seventh namespace, on addresses of 198.18.7.0/24
(the range set aside for benchmarking networks) that exist only inside these
namespaces; nothing leaves them. examples/dask_giant.py sweeps Nemb 10^5
vectors across the workers, and its printed header and line must equal what
`tesk -s -o` writes for the same file. Then the same run under faults, each of
which must end in that exact result or in one clear error, never in another
number:

  killed     one worker killed mid-run (Dask recomputes its ranges elsewhere)
  delayed    one worker's link delayed by 100 ms with 20 ms jitter (vde_switch
             and wirefilter: this kernel has no netem)
  partition  one worker cut off for 10 s (nftables drops all its packets)
  corrupted  one worker changes a byte of a blob it sends (the script's test
             hook): the checksum refuses it and the run fails naming its columns

Prints a Markdown table of the faults with their times. Needs root, ip
(iproute2), nft (nftables), vde_switch and wirefilter (vde2), and the Python
module built (PYTHONPATH or --module). Runs only when TESK_CLUSTER_TEST=1 (or
with --force); otherwise it exits with 77, which ctest reports as skipped.

    TESK_CLUSTER_TEST=1 tests/cluster/cluster_test.py --build build
"""
import argparse
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SKIPPED = 77
SUBNET = "198.18.7"
SCHEDULER_ADDRESS = SUBNET + ".1"
CLIENT_ADDRESS = SUBNET + ".2"
WORKERS = 4
PORT = 8786


def sh(*command, check=True, **kw):
    return subprocess.run(list(command), check=check, capture_output=True, text=True, **kw)


class Cluster:
    """The namespaces, links and processes of one test cluster; close() removes them all."""

    def __init__(self, tag, scratch, python, module):
        self.tag, self.scratch, self.python, self.module = tag, scratch, python, module
        self.hub = tag + "hub"
        self.hosts = {}  # name -> address
        self.processes = {}  # name -> Popen
        self.delays = []  # processes of the delayed links

    def netns(self, host, *command):
        return ["ip", "netns", "exec", host, *command]

    def add_host(self, name, address):
        host = self.tag + name
        sh("ip", "netns", "add", host)
        self.hosts[name] = address
        # The host's end is eth0; the hub's end joins the bridge.
        sh("ip", "-n", host, "link", "add", "eth0", "type", "veth", "peer", "name", "p" + name, "netns", self.hub)
        sh("ip", "-n", self.hub, "link", "set", "p" + name, "master", "br0", "up")
        sh("ip", "-n", host, "addr", "add", address + "/24", "dev", "eth0")
        sh("ip", "-n", host, "link", "set", "eth0", "up")
        sh("ip", "-n", host, "link", "set", "lo", "up")

    def build(self):
        sh("ip", "netns", "add", self.hub)
        sh("ip", "-n", self.hub, "link", "add", "br0", "type", "bridge")
        sh("ip", "-n", self.hub, "link", "set", "br0", "up")
        self.add_host("sched", SCHEDULER_ADDRESS)
        self.add_host("client", CLIENT_ADDRESS)
        for k in range(1, WORKERS + 1):
            self.add_host("w%d" % k, "%s.%d" % (SUBNET, 10 + k))
        # Static neighbour entries: no ARP traffic under load or delay.
        macs = {name: sh("ip", "-n", self.tag + name, "-br", "link", "show", "eth0").stdout.split()[2]
                for name in self.hosts}
        for name in self.hosts:
            for other, address in self.hosts.items():
                if other != name:
                    sh("ip", "-n", self.tag + name, "neigh", "replace", address, "lladdr", macs[other],
                       "dev", "eth0", "nud", "permanent")

    def environment(self, extra=None):
        env = dict(os.environ, PYTHONPATH=self.module, PYTHONDONTWRITEBYTECODE="1",
                   DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="20s")
        env.update(extra or {})
        return env

    def start(self, name, command, extra_env=None):
        log = open(self.scratch / (name + ".log"), "w")
        self.processes[name] = subprocess.Popen(self.netns(self.tag + name, *command), stdout=log,
                                                stderr=subprocess.STDOUT, env=self.environment(extra_env),
                                                start_new_session=True)

    def start_scheduler(self):
        self.start("sched", [self.python, "-m", "distributed.cli.dask_scheduler", "--host", SCHEDULER_ADDRESS,
                             "--port", str(PORT), "--no-dashboard"])

    def start_worker(self, k, extra_env=None):
        name = "w%d" % k
        self.start(name, [self.python, "-m", "distributed.cli.dask_worker", "tcp://%s:%d" % (SCHEDULER_ADDRESS, PORT),
                          "--host", self.hosts[name], "--nthreads", "1", "--no-nanny", "--no-dashboard",
                          "--name", name], extra_env)

    def stop(self, name):
        process = self.processes.pop(name, None)
        if process and process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()

    def wait_for_workers(self, count, seconds=60):
        """Asks the scheduler, from the client's host, until count workers are there."""
        probe = ("from dask.distributed import Client\n"
                 "c = Client('tcp://%s:%d', timeout=20)\n"
                 "c.wait_for_workers(%d, timeout=%d)\n" % (SCHEDULER_ADDRESS, PORT, count, seconds))
        sh(*self.netns(self.tag + "client", self.python, "-c", probe), env=self.environment(), timeout=seconds + 30)

    def delay_link(self, name, milliseconds, jitter):
        """The host's link through vde_switch and wirefilter: its port leaves
        the bridge for a bridge of its own with tap A; tap B joins the bridge;
        wirefilter carries frames between A's switch and B, delayed both ways."""
        a, b, bridge = "ta" + name, "tb" + name, "bd" + name
        hub = self.hub
        for tap in (a, b):
            sh("ip", "-n", hub, "tuntap", "add", "dev", tap, "mode", "tap")
        sh("ip", "-n", hub, "link", "add", bridge, "type", "bridge")
        sh("ip", "-n", hub, "link", "set", "p" + name, "nomaster")
        sh("ip", "-n", hub, "link", "set", "p" + name, "master", bridge)
        sh("ip", "-n", hub, "link", "set", a, "master", bridge)
        sh("ip", "-n", hub, "link", "set", b, "master", "br0")
        for device in (a, b, bridge):
            sh("ip", "-n", hub, "link", "set", device, "up")
        socket = self.scratch / ("vde-" + name)
        log = open(self.scratch / ("vde-" + name + ".log"), "w")
        # Both read their standard input and end when it closes: the pipes
        # stay open until close().
        self.delays.append(subprocess.Popen(self.netns(hub, "vde_switch", "--hub", "--tap", a, "--sock", str(socket)),
                                            stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT,
                                            start_new_session=True))
        for _ in range(100):
            if (socket / "ctl").exists():
                break
            time.sleep(0.05)
        self.delays.append(subprocess.Popen(
            self.netns(hub, "wirefilter", "-v", "%s:tap://%s" % (socket, b), "-d", "%d+%d" % (milliseconds, jitter)),
            stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT, start_new_session=True))
        time.sleep(0.5)

    def round_trip(self, name):
        done = sh(*self.netns(self.tag + "sched", "ping", "-c", "5", "-i", "0.2", "-q", self.hosts[name]), check=False)
        last = done.stdout.strip().splitlines()[-1] if done.stdout.strip() else ""
        return last.split("=")[-1].strip() if "=" in last else "no answer"

    def partition(self, name, on):
        host = self.tag + name
        if on:
            sh("ip", "netns", "exec", host, "nft", "add", "table", "inet", "tkcut")
            for hook in ("input", "output"):
                sh("ip", "netns", "exec", host, "nft", "add", "chain", "inet", "tkcut", hook,
                   "{ type filter hook %s priority 0 ; policy drop ; }" % hook)
        else:
            sh("ip", "netns", "exec", host, "nft", "delete", "table", "inet", "tkcut")

    def close(self):
        for name in list(self.processes):
            self.stop(name)
        for process in self.delays:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        for name in list(self.hosts) + ["hub"]:
            sh("ip", "netns", "delete", self.tag + name, check=False)


def logistic_series(path, n):
    """The logistic map at r = 4, iterated in double, written as float32 text."""
    import numpy as np

    x = np.empty(n)
    v = 0.3
    for k in range(n):
        v = 4.0 * v * (1.0 - v)
        x[k] = v
    np.savetxt(path, x.astype(np.float32), fmt="%.9g")


def run_giant(cluster, series, options):
    start = time.monotonic()
    command = [cluster.python, str(SOURCE / "examples" / "dask_giant.py"), str(series), *options,
               "--scheduler", "tcp://%s:%d" % (SCHEDULER_ADDRESS, PORT)]
    process = subprocess.Popen(cluster.netns(cluster.tag + "client", *command), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=cluster.environment())
    return process, start


def finish_giant(process, start, timeout=600):
    out, err = process.communicate(timeout=timeout)
    return process.returncode, out, err, time.monotonic() - start


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--build", default=str(SOURCE / "build"), help="the CMake build folder (default build)")
    p.add_argument("--module", help="folder holding the package tesk (default <build>/python/module)")
    p.add_argument("--python", default="/usr/bin/python3", help="interpreter with dask and numpy")
    p.add_argument("--nemb", type=int, default=100000, help="embedded vectors (default 100000)")
    p.add_argument("--force", action="store_true", help="run without TESK_CLUSTER_TEST=1")
    args = p.parse_args(argv)
    if not args.force and os.environ.get("TESK_CLUSTER_TEST") != "1":
        print("cluster test skipped: set TESK_CLUSTER_TEST=1 to build the test hosts")
        return SKIPPED
    missing = [tool for tool in ("ip", "nft", "vde_switch", "wirefilter", "ping") if not shutil.which(tool)]
    if os.geteuid() != 0 or missing:
        print("cluster test skipped: needs root and %s" % (", ".join(missing) or "network namespaces"))
        return SKIPPED
    build = pathlib.Path(args.build).resolve()
    module = args.module or str(build / "python" / "module")
    tesk_binary = build / "tesk"

    scratch = pathlib.Path(tempfile.mkdtemp(prefix="tesk-cluster-"))
    series = scratch / "long.txt"
    m, e = 3, "0.05"
    logistic_series(series, args.nemb + m - 1)
    options = ["-m", str(m), "-e", e, "--ranges", "64"]
    start = time.monotonic()
    sh(str(tesk_binary), "-s", "-i", str(series), "-m", str(m), "-e", e, "-o", str(scratch / "expected.txt"))
    one_run = time.monotonic() - start
    expected = (scratch / "expected.txt").read_text()

    cluster = Cluster("tk%d" % (os.getpid() % 100000), scratch, args.python, module)
    rows, failures = [], []

    def record(fault, outcome, seconds, good, note=""):
        rows.append((fault, outcome, seconds, note))
        if not good:
            failures.append(fault)

    def exact(name, process, started, note=""):
        code, out, err, seconds = finish_giant(process, started)
        good = code == 0 and out == expected
        outcome = "exact result" if good else "exit %d, %s" % (code, (err.strip().splitlines() or ["no output"])[-1])
        record(name, outcome, seconds, good, note)

    try:
        cluster.build()
        cluster.start_scheduler()
        for k in range(1, WORKERS + 1):
            cluster.start_worker(k)
        cluster.wait_for_workers(WORKERS)

        # No fault: the baseline, and the time the faults are measured against.
        exact("none", *run_giant(cluster, series, options))
        baseline = rows[-1][2]

        # One worker killed a third of the way into the run.
        process, started = run_giant(cluster, series, options)
        time.sleep(max(0.3, baseline / 3))
        alive = process.poll() is None
        cluster.stop("w2")
        exact("killed", process, started, "w2 killed %.1f s after the start%s" %
              (max(0.3, baseline / 3), "" if alive else " (the run had already ended)"))
        cluster.start_worker(2)
        cluster.wait_for_workers(WORKERS)

        # One worker's link delayed both ways.
        cluster.delay_link("w3", 100, 20)
        exact("delayed", *run_giant(cluster, series, options),
              "w3 behind 100+20 ms each way, round trip %s (min/avg/max/mdev)" % cluster.round_trip("w3"))

        # One worker cut off for 10 s, then back.
        process, started = run_giant(cluster, series, options)
        time.sleep(max(0.3, baseline / 4))
        cluster.partition("w4", True)
        time.sleep(10)
        cluster.partition("w4", False)
        exact("partition", process, started, "w4 dropped every packet for 10 s")

        # The workers again, each changing a byte of the blob of one range if it sweeps it.
        probe = [args.python, "-c", "import tesk; print(tesk.split_columns(%d, 64)[5][0])" % args.nemb]
        corrupted_first = int(sh(*probe, env=cluster.environment()).stdout)
        for k in range(1, WORKERS + 1):
            cluster.stop("w%d" % k)
        for k in range(1, WORKERS + 1):
            cluster.start_worker(k, {"TESK_GIANT_TEST_CORRUPT": str(corrupted_first)})
        cluster.wait_for_workers(WORKERS)
        code, out, err, seconds = finish_giant(*run_giant(cluster, series, options))
        named = "the partial of columns %d .. " % corrupted_first in err
        good = code == 1 and out == "" and named
        record("corrupted", ("refused: " if good else "exit %d: " % code) + (err.strip().splitlines() or [""])[-1],
               seconds, good, "the blob of the range from column %d" % corrupted_first)
    except subprocess.CalledProcessError as problem:
        failures.append("setup")
        rows.append(("setup", "%s failed: %s" % (" ".join(problem.cmd[-3:]).replace("\n", " ")[:80],
                                                  (problem.stderr or "").strip().splitlines()[-1:]), 0.0, ""))
    finally:
        cluster.close()

    print("Nemb %d, logistic map r = 4, m = %d, e = %s, 64 ranges on %d single-thread workers; one `tesk` run: %.2f s"
          % (args.nemb, m, e, WORKERS, one_run))
    print()
    print("| fault | outcome | seconds | what was done |")
    print("|---|---|---:|---|")
    for fault, outcome, seconds, note in rows:
        print("| %s | %s | %.2f | %s |" % (fault, outcome.replace("|", "/"), seconds, note))
    if failures:
        print("\nFAILED: %s (logs in %s)" % (", ".join(failures), scratch))
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
