#!/usr/bin/env python3
"""Measures Clackwise beside the tools a user would pick instead, in one run on
one private X display, and prints one table with ratios beside the figures.

    bench/perf/perf.py <bin directory> [--idle-seconds N] [--flood N]

Every figure comes from this run on this machine: nothing is remembered from
an earlier one. Figures are printed, never judged here.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time



# ---------------------------------------------------------------- processes

def children_of():
    """Maps each pid to its child pids, from /proc."""
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        kids.setdefault(int(fields[1]), []).append(int(name))
    return kids


def tree(pid):
    """The process and all its descendants (a tool may run helpers)."""
    kids = children_of()
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(kids.get(p, []))
    return out


def _stat_ticks(path):
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def cpu_ms(pids):
    """CPU time of the processes: the scheduler's nanosecond counters of the
    live threads, plus what threads that already ended used (only counted in
    clock ticks, as the process total minus its live threads)."""
    tick_ms = 1000.0 / os.sysconf("SC_CLK_TCK")
    total = 0.0
    for p in pids:
        try:
            tasks = os.listdir(f"/proc/{p}/task")
            process_ticks = _stat_ticks(f"/proc/{p}/stat")
        except OSError:
            continue
        live_ticks = 0
        for t in tasks:
            try:
                with open(f"/proc/{p}/task/{t}/schedstat") as f:
                    total += int(f.read().split()[0]) / 1e6
                live_ticks += _stat_ticks(f"/proc/{p}/task/{t}/stat")
            except OSError:
                pass
        total += max(0, process_ticks - live_ticks) * tick_ms
    return total


def context_switches(pids):
    """Voluntary plus involuntary switches of every thread: each is a wake-up."""
    total = 0
    for p in pids:
        try:
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tasks:
            try:
                with open(f"/proc/{p}/task/{t}/status") as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            total += int(line.split()[1])
            except OSError:
                pass
    return total


def status_kb(pids, key):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith(key + ":"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


class Display:
    """A private Xvfb server, a session bus and an XEmbed tray (trayer) on it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="clackwise-bench-")
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(w,), stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(r)
        self.env = dict(os.environ)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["XDG_RUNTIME_DIR"] = self.dir
        self.env["HOME"] = self.dir
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, env=self.env, check=True).stdout.split()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus[0]
        self.bus_pid = int(bus[1])
        self.procs = []
        self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                    "--width", "240", "--height", "28", "--transparent", "false"])
        time.sleep(1.5)

    def spawn(self, argv, cwd=None):
        p = subprocess.Popen(argv, env=self.env, cwd=cwd or self.dir, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(p)
        return p

    def run(self, argv, cwd=None, **kw):
        return subprocess.run(argv, env=self.env, cwd=cwd or self.dir, **kw)

    def stop(self, p):
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()

    def close(self):
        for p in reversed(self.procs):
            self.stop(p)
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        self.stop(self.xvfb)
        shutil.rmtree(self.dir, ignore_errors=True)


# ---------------------------------------------------------------- table

class Table:
    def __init__(self):
        self.rows = []

    def section(self, title):
        self.rows.append((title, None, None, None))

    def add(self, what, value, unit, ratio=None):
        self.rows.append((what, value, unit, ratio))

    def print(self):
        print()
        print(f"| {'measure':<58} | {'value':>12} | {'unit':<14} | {'ratio':<30} |")
        print(f"|{'-' * 60}|{'-' * 14}|{'-' * 16}|{'-' * 32}|")
        for what, value, unit, ratio in self.rows:
            if value is None:
                print(f"| **{what}**{' ' * (54 - len(what))} | {'':>12} | {'':<14} | {'':<30} |")
                continue
            shown = value if isinstance(value, str) else (f"{value:.3g}" if abs(value) < 100 else f"{value:,.0f}")
            print(f"| {what:<58} | {shown:>12} | {unit:<14} | {ratio or '':<30} |")


def ratio(a, b, label):
    if a is None or b is None or b <= 0:
        return "n/a"
    return f"{a / b:.2f}x {label}"


# ---------------------------------------------------------------- sections

def micro(bindir, table):
    table.section("Meter and graph (microbenchmarks)")
    for name in ("meter_bench", "graph_bench"):
        exe = os.path.join(bindir, name)
        if not os.access(exe, os.X_OK):
            table.add(f"{name}: not built", "-", "")
            continue
        out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                             capture_output=True, text=True, check=True).stdout
        for b in json.loads(out)["benchmarks"]:
            ns = b["cpu_time"] if b["time_unit"] == "ns" else b["cpu_time"] * {"us": 1e3, "ms": 1e6}[b["time_unit"]]
            table.add(b["name"], ns / 1000.0, "us per call")


LEFT_OUT = set()


def tools_available():
    tools = {}
    for name, argv in (("workrave", ["workrave"]), ("screenkey", ["screenkey", "--no-systray"])):
        if shutil.which(argv[0]) and name not in LEFT_OUT:
            tools[name] = argv
    return tools


def settle(procs, quiet_s=1.0, limit_s=30.0):
    """Waits until none of the processes uses more CPU (a reader may still be
    working off a backlog after the flood itself has ended)."""
    last = {n: cpu_ms(tree(p.pid)) for n, p in procs.items()}
    quiet_since = time.monotonic()
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        time.sleep(0.2)
        now = {n: cpu_ms(tree(p.pid)) for n, p in procs.items()}
        if any(now[n] - last[n] > 2.0 for n in now):
            quiet_since = time.monotonic()
        last = now
        if time.monotonic() - quiet_since >= quiet_s:
            break


def capture(bindir, display, presses, table):
    events = 2 * presses
    table.section(f"Capture: a flood of {events:,} XTEST key events ({presses:,} presses and releases)")
    readers = {
        "Clackwise (whole program)": [os.path.join(bindir, "clackwise")],
        "xinput test-xi2 --root (bare raw-event reader)": ["xinput", "test-xi2", "--root"],
    }
    readers.update(tools_available())
    workdir = tempfile.mkdtemp(dir=display.dir)
    procs = {name: display.spawn(argv, cwd=workdir) for name, argv in readers.items()}
    time.sleep(8)
    flood = subprocess.Popen([os.path.join(bindir, "key_flood"), str(presses)], env=display.env,
                             cwd=workdir, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    if flood.stdout.readline().strip() != "ready":
        table.add("key_flood did not start", "-", "")
        flood.kill()
        return
    settle(procs)
    before = {n: cpu_ms(tree(p.pid)) for n, p in procs.items()}
    flood.stdin.write("go\n")
    flood.stdin.flush()
    result = flood.stdout.readline().split()
    settle(procs)
    after = {n: cpu_ms(tree(p.pid)) for n, p in procs.items()}
    flood.wait(30)
    fields = dict(zip(result[0::2], result[1::2]))
    sent, delivered, seconds = int(fields["sent"]), int(fields["delivered"]), float(fields["seconds"])
    table.add("events delivered to the benchmark's own window", delivered, "events")
    table.add("events lost", sent - delivered, "events")
    table.add("delivery rate", delivered / seconds if seconds > 0 else 0, "events/s")
    per_k = {}
    for name, p in procs.items():
        if p.poll() is not None:
            table.add(f"{name}: exited during the run", "-", "")
            continue
        per_k[name] = (after[name] - before[name]) * 1000.0 / sent
    bare = per_k.get("xinput test-xi2 --root (bare raw-event reader)")
    for name, value in per_k.items():
        table.add(f"{name}: CPU per 1,000 events", value, "ms", ratio(value, bare, "xinput"))
    for p in procs.values():
        display.stop(p)


def idle(bindir, display, seconds, table):
    table.section(f"Idle: {seconds} s with no typing")
    programs = {
        "Clackwise": [os.path.join(bindir, "clackwise")],
        "bare Qt window + tray icon": [os.path.join(bindir, "bare_qt_window")],
    }
    programs.update(tools_available())
    for name in [n for n, argv in programs.items() if not shutil.which(argv[0])]:
        table.add(f"{name}: not available", "-", "")
        del programs[name]
    workdir = tempfile.mkdtemp(dir=display.dir)
    procs = {name: display.spawn(argv, cwd=workdir) for name, argv in programs.items()}
    time.sleep(8)  # past start-up work
    before = {n: (cpu_ms(tree(p.pid)), context_switches(tree(p.pid))) for n, p in procs.items()}
    time.sleep(seconds)
    after = {n: (cpu_ms(tree(p.pid)), context_switches(tree(p.pid))) for n, p in procs.items()}
    results = {}
    for name, p in procs.items():
        if p.poll() is not None:
            table.add(f"{name}: exited during the run", "-", "")
            continue
        # A thread that ends takes its switch count along; never show less than nothing.
        cpu = max(0.0, after[name][0] - before[name][0])
        wakeups = max(0, after[name][1] - before[name][1]) / seconds
        results[name] = (cpu, wakeups)
    bare = results.get("bare Qt window + tray icon")
    for name, (cpu, wakeups) in results.items():
        table.add(f"{name}: CPU time", cpu, "ms", ratio(cpu, bare and bare[0], "bare Qt"))
        table.add(f"{name}: wake-ups", wakeups, "per second", ratio(wakeups, bare and bare[1], "bare Qt"))
    for p in procs.values():
        display.stop(p)


def startup(bindir, display, table, runs=5):
    table.section(f"Start-up: exec to window mapped and tray icon docked (median of {runs})")
    probe = os.path.join(bindir, "startup_probe")
    figures = {}
    for name, argv in (("Clackwise", ["clackwise"]), ("bare Qt window + tray icon", ["bare_qt_window"]),
                       ("the same with one line of text", ["bare_qt_window", "text"])):
        mapped, docked = [], []
        for _ in range(runs):
            workdir = tempfile.mkdtemp(dir=display.dir)
            out = display.run([probe, os.path.join(bindir, argv[0])] + argv[1:], capture_output=True, text=True,
                              cwd=workdir, timeout=60).stdout
            vals = dict(line.split() for line in out.splitlines() if line)
            mapped.append(float(vals.get("window_mapped_ms", -1)))
            docked.append(float(vals.get("tray_docked_ms", -1)))
            time.sleep(0.3)
        figures[name] = (statistics.median(mapped), statistics.median(docked))
    bare = figures["bare Qt window + tray icon"]
    for name, (mapped, docked) in figures.items():
        table.add(f"{name}: window mapped", mapped, "ms", ratio(mapped, bare[0], "bare Qt"))
        table.add(f"{name}: tray icon docked", docked, "ms", ratio(docked, bare[1], "bare Qt"))


def memory(bindir, display, table, hours=2):
    table.section(f"Memory: peak resident, {hours} simulated hours of ticks with typing")
    workdir = tempfile.mkdtemp(dir=display.dir)
    out = display.run([os.path.join(bindir, "memory_soak"), str(hours)], capture_output=True,
                      text=True, cwd=workdir, timeout=600).stdout
    soak = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 5 and parts[1] == "rss_kb":
            soak[parts[0]] = (int(parts[2]), int(parts[4]))
    bare = display.spawn([os.path.join(bindir, "bare_qt_window")])
    bare_text = display.spawn([os.path.join(bindir, "bare_qt_window"), "text"])
    time.sleep(5)
    bare_peak = status_kb(tree(bare.pid), "VmHWM")
    bare_text_peak = status_kb(tree(bare_text.pid), "VmHWM")
    display.stop(bare)
    display.stop(bare_text)
    table.add("bare Qt window + tray icon: peak resident", bare_peak / 1024, "MiB")
    table.add("the same with one line of text: peak resident", bare_text_peak / 1024, "MiB",
              ratio(bare_text_peak, bare_peak, "bare Qt"))
    for when, (rss, peak) in soak.items():
        label = "after start-up" if when == "start" else f"after {when[4:]} h"
        table.add(f"Clackwise {label}: peak resident", peak / 1024, "MiB",
                  ratio(peak, bare_peak, "bare Qt") + ", " + ratio(peak, bare_text_peak, "w. text"))
    if "start" in soak and soak:
        last = list(soak.values())[-1][1]
        table.add("Clackwise: growth from start-up to the end", (last - soak["start"][1]), "KiB")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bindir")
    ap.add_argument("--idle-seconds", type=int, default=60)
    ap.add_argument("--without", default="", help="comma-separated tools to leave out (workrave,screenkey)")
    ap.add_argument("--flood", type=int, default=25000, help="key presses (each also released)")
    ap.add_argument("--only", default="micro,capture,idle,memory,startup")
    args = ap.parse_args()
    bindir = os.path.abspath(args.bindir)
    only = set(args.only.split(","))
    LEFT_OUT.update(filter(None, args.without.split(",")))

    table = Table()
    if "micro" in only:
        micro(bindir, table)
    display = Display()
    try:
        if "capture" in only:
            capture(bindir, display, args.flood, table)
        if "startup" in only:
            startup(bindir, display, table)
        if "idle" in only:
            idle(bindir, display, args.idle_seconds, table)
        if "memory" in only:
            memory(bindir, display, table)
    finally:
        display.close()
    table.print()


if __name__ == "__main__":
    sys.exit(main())
