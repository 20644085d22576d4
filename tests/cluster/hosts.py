"""The test hosts of tests/cluster: a Dask scheduler, a client and workers,
each in a network namespace of its own, joined by a bridge in one more
namespace, on addresses of 198.18.7.0/24 (the range set aside for
benchmarking networks) that exist only inside these namespaces; nothing leaves
them. Shared by the cluster test and bench/cluster_bench.py. Needs root, ip
(iproute2), and for the faults nft (nftables), vde_switch and wirefilter (vde2).
"""
import os
import shutil
import signal
import subprocess
import time

SUBNET = "198.18.7"
SCHEDULER_ADDRESS = SUBNET + ".1"
CLIENT_ADDRESS = SUBNET + ".2"
PORT = 8786
SCHEDULER = "tcp://%s:%d" % (SCHEDULER_ADDRESS, PORT)
TOOLS = ("ip", "nft", "vde_switch", "wirefilter", "ping")


def missing_tools(tools=TOOLS):
    """Why the hosts cannot be built here ("" when they can)."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    if os.geteuid() != 0 or missing:
        return "needs root and %s" % (", ".join(missing) or "network namespaces")
    return ""


def sh(*command, check=True, **kw):
    return subprocess.run(list(command), check=check, capture_output=True, text=True, **kw)


class Cluster:
    """The namespaces, links and processes of one test cluster; close() removes them all.

    tag prefixes the names of the namespaces (unique per run); workers w1 ..
    wN at SUBNET.11 and on; logs go to the folder scratch."""

    def __init__(self, tag, scratch, python, module, workers=4):
        self.tag, self.scratch, self.python, self.module, self.workers = tag, scratch, python, module, workers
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
        for k in range(1, self.workers + 1):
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

    def start_worker(self, k, extra_env=None, nthreads=1):
        name = "w%d" % k
        self.start(name, [self.python, "-m", "distributed.cli.dask_worker", SCHEDULER,
                          "--host", self.hosts[name], "--nthreads", str(nthreads), "--no-nanny", "--no-dashboard",
                          "--name", name], extra_env)

    def stop(self, name):
        process = self.processes.pop(name, None)
        if process and process.poll() is None:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()

    def wait_for_workers(self, count, seconds=60):
        """Asks the scheduler, from the client's host, until count workers are there."""
        probe = ("from dask.distributed import Client\n"
                 "c = Client('%s', timeout=20)\n"
                 "c.wait_for_workers(%d, timeout=%d)\n" % (SCHEDULER, count, seconds))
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

    def client_process(self, command, **kw):
        """A process on the client's host, its output piped back here."""
        return subprocess.Popen(self.netns(self.tag + "client", *command), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=self.environment(), **kw)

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
