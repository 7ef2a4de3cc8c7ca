#!/usr/bin/env python3
"""Measures Clackwise beside the tools a user would pick instead and beside a
floor, and prints the tables: every figure from this run on this machine.

    bench/perf/perf.py <bin directory> [options]   (see --help)

Keystrokes: each reader gets a fresh private X server of its own, where it
runs beside the floor reader (xi_floor: a bare xcb client that only counts
XInput 2 raw key events), and its cost is taken as a ratio to the floor's in
the same flood, since the cost of an event depends on the flood's rate and
every added reader slows the server. A second floor beside it holds as
Clackwise does (xi_floor --hold 50: after a wake-up that found keys it reads
again only 50 ms later), for a ratio to a reader that gathers too. Targets are printed beside the figures,
never judged by an exit code.
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# GTK programs otherwise start the accessibility registry, one more X client
# that takes every key event for the rest of the run.
GTK_ENV = {"NO_AT_BRIDGE": "1"}
# Presses typed before anything is measured.
WARM_UP = 20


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


# Per process (pid and start time): the CPU of its threads when each was
# last seen, and what threads that had ended before it was first seen used.
_threads_seen = {}


def cpu_ms(pids):
    """CPU time of the processes: the scheduler's nanosecond counters of their
    threads, each thread's last reading kept once it has ended. What threads
    that ended before a process was first seen used is only counted in clock
    ticks (the process total minus its live threads), once: taken again at
    every reading, that difference would carry the rounding of every live
    thread's ticks (up to two ticks each) into every figure."""
    tick_ms = 1000.0 / os.sysconf("SC_CLK_TCK")
    total = 0.0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        key = (p, fields[19])  # start time: a reused pid is another process
        live, live_ticks = {}, 0
        for t in tasks:
            try:
                with open(f"/proc/{p}/task/{t}/schedstat") as f:
                    live[t] = int(f.read().split()[0]) / 1e6
                live_ticks += _stat_ticks(f"/proc/{p}/task/{t}/stat")
            except OSError:
                pass
        seen = _threads_seen.get(key)
        if seen is None:
            process_ticks = int(fields[11]) + int(fields[12])
            seen = _threads_seen[key] = {"ended_before": max(0, process_ticks - live_ticks) * tick_ms,
                                         "threads": {}}
        seen["threads"].update(live)
        total += seen["ended_before"] + sum(seen["threads"].values())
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


def smaps_kb(pid):
    """Rss and Private_Dirty of the process, from smaps_rollup."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("Rss:", "Private_Dirty:"):
                    values[parts[0][:-1]] = int(parts[1])
    except OSError:
        pass
    return values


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

    def spawn(self, argv, cwd=None, env=None, stdout=None, pipe=False):
        """Starts a program on the display; with pipe, its standard input and
        output are text pipes (the counters' request lines)."""
        full_env = dict(self.env)
        full_env.update(env or {})
        p = subprocess.Popen(argv, env=full_env, cwd=cwd or self.dir,
                             stdin=subprocess.PIPE if pipe else subprocess.DEVNULL,
                             stdout=subprocess.PIPE if pipe else (stdout or subprocess.DEVNULL),
                             stderr=subprocess.DEVNULL, text=pipe, start_new_session=True)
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


class Counter:
    """A counting program (xi_floor, key_probe): one request line in, one line
    of "name value" pairs out."""

    def __init__(self, display, argv):
        self.proc = display.spawn(argv, pipe=True)
        self.ok = self.proc.stdout.readline().strip() == "ready"

    def ask(self):
        if not self.ok or self.proc.poll() is not None:
            return {}
        self.proc.stdin.write("\n")
        self.proc.stdin.flush()
        fields = self.proc.stdout.readline().split()
        return {k: int(v) for k, v in zip(fields[0::2], fields[1::2])}


# ---------------------------------------------------------------- tables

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
                print(f"| **{what}**{' ' * max(0, 54 - len(what))} | {'':>12} | {'':<14} | {'':<30} |")
                continue
            print(f"| {what:<58} | {shown(value):>12} | {unit:<14} | {ratio or '':<30} |")


def shown(value):
    if value is None:
        return "n/a"
    if isinstance(value, str):
        return value
    return f"{value:.3g}" if abs(value) < 100 else f"{value:,.0f}"


def ratio(a, b, label):
    if a is None or b is None or b <= 0:
        return "n/a"
    return f"{a / b:.2f}x {label}"


def markdown(header, rows):
    widths = [max(len(str(r[i])) for r in [header] + rows) for i in range(len(header))]
    line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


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


def settle(procs, limit_s, quiet_s=1.0):
    """Waits until none of the processes uses more than 10 ms of CPU a second
    (a slow reader works off a flood long after it has ended). True when the
    wait was cut at limit_s."""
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
            return False
    return True


def snapshot(procs):
    return time.monotonic(), {n: (cpu_ms(tree(p.pid)), context_switches(tree(p.pid))) for n, p in procs.items()}


def net(before, after, idle_rate):
    """CPU (ms) and switches between two snapshots, less what the idle window
    says the same time costs with nothing typed."""
    seconds = after[0] - before[0]
    out = {}
    for n in after[1]:
        cpu = after[1][n][0] - before[1][n][0] - idle_rate[n][0] * seconds
        switches = after[1][n][1] - before[1][n][1] - idle_rate[n][1] * seconds
        out[n] = (max(0.0, cpu), max(0.0, switches))
    return out


def read_max60(path):
    try:
        with open(path) as f:
            found = re.search(r"^Max60=(\d+)", f.read(), re.M)
        return int(found.group(1)) if found else None
    except OSError:
        return None


def readers(bindir, left_out):
    """Name, command line, extra environment, start-up wait (s)."""
    out = [("Clackwise", [os.path.join(bindir, "clackwise")], {}, 4),
           ("Clackwise's capture path (key_probe)", [os.path.join(bindir, "key_probe")], {}, 2),
           ("workrave", ["workrave"], GTK_ENV, 8),
           ("screenkey", ["screenkey", "--no-systray"], GTK_ENV, 8),
           ("xinput test-xi2 --root", ["xinput", "test-xi2", "--root"], {}, 2),
           # Against itself the floor shows the noise of the method.
           ("xi_floor, a second one", [os.path.join(bindir, "xi_floor")], {}, 1)]
    return [r for r in out if shutil.which(r[1][0]) and r[0].split()[0].split("'")[0].rstrip(",") not in left_out]


def received(counts):
    """Events a counter received: key_probe's "delivered", xi_floor's "events"."""
    return counts.get("delivered", counts.get("events", 0))


def keystroke_run(bindir, name, argv, env, wait_s, args):
    """One reader on a fresh display beside the floor: an idle window, a paced
    session and a flood. Returns what was measured."""
    sender = os.path.join(bindir, "key_sender")
    res = {"name": name, "notes": []}
    display = Display()
    try:
        floor = Counter(display, [os.path.join(bindir, "xi_floor")])
        # A floor that holds as Clackwise does: 50 ms after a wake-up that found keys.
        hold = Counter(display, [os.path.join(bindir, "xi_floor"), "--hold", str(HOLD_MS)])
        if not floor.ok or not hold.ok:
            res["notes"].append("the floor reader did not start")
            return res
        is_probe = os.path.basename(argv[0]) in ("key_probe", "xi_floor")
        is_xinput, is_clackwise = argv[0] == "xinput", name == "Clackwise"
        workdir = tempfile.mkdtemp(dir=display.dir)
        out_path = os.path.join(workdir, "reader.out")
        out_file = open(out_path, "wb") if is_xinput else None

        def start():
            if is_probe:
                probe = Counter(display, argv)
                return probe.proc, probe
            return display.spawn(argv, cwd=workdir, env=env, stdout=out_file), None

        reader, probe = start()
        time.sleep(wait_s)
        procs = {"floor": floor.proc, "hold": hold.proc, "reader": reader}

        def warm_up():
            # First keys bring in lazy work (key maps, fonts); not measured.
            display.run([sender, "paced", str(WARM_UP), str(args.rate)], capture_output=True)
            settle(procs, args.drain_limit)

        def xinput_text():
            out_file.flush()
            with open(out_path, "rb") as f:
                data = f.read()
            return len(data), data.count(b"EVENT type")

        warm_start = time.monotonic()
        warm_up()
        presses = args.paced
        seconds = presses / args.rate
        a = snapshot(procs)
        time.sleep(seconds)
        b = snapshot(procs)
        idle_rate = {n: ((b[1][n][0] - a[1][n][0]) / (b[0] - a[0]), (b[1][n][1] - a[1][n][1]) / (b[0] - a[0]))
                     for n in procs}
        res["idle"] = idle_rate

        # The paced session.
        f0, p0 = floor.ask(), probe.ask() if probe else {}
        x0 = xinput_text() if is_xinput else None
        a = snapshot(procs)
        display.run([sender, "paced", str(presses), str(args.rate)], capture_output=True)
        cut = settle(procs, args.drain_limit)
        b = snapshot(procs)
        f1, p1 = floor.ask(), probe.ask() if probe else {}
        res["paced"] = net(a, b, idle_rate)
        res["paced_floor_got"] = f1.get("events", 0) - f0.get("events", 0)
        if cut:
            res["paced_cut"] = True
            res["notes"].append(f"pace: still busy {args.drain_limit:g} s after it, cut there (a lower bound)")
        if probe:
            res["paced_got"] = received(p1) - received(p0)
            if "via_x" in p1:
                res["paced_via_x"] = p1["via_x"] - p0.get("via_x", 0)
        if is_xinput:
            x1 = xinput_text()
            got = max(1, res["paced_floor_got"])
            res["xinput_text"] = ((x1[0] - x0[0]) / got, (x1[1] - x0[1]) / got)
        if is_clackwise:
            # Its own count: the 60 s maximum in its settings file, written as
            # it ends, must be every press of the session. A fresh one floods.
            # (The warm-up's presses count too while they are within the minute.)
            display.stop(reader)
            ini = os.path.join(workdir, "Clackwise.ini")
            res["max60"] = read_max60(ini)
            if time.monotonic() - warm_start < 58:
                res["max60_expected"] = WARM_UP + presses
            if os.path.exists(ini):
                os.remove(ini)
            reader, _ = start()
            procs["reader"] = reader
            time.sleep(wait_s)
            warm_up()

        # The flood.
        presses, events = args.flood, 2 * args.flood
        f0, p0 = floor.ask(), probe.ask() if probe else {}
        a = snapshot(procs)
        out = display.run([sender, "flood", str(presses)], capture_output=True, text=True).stdout.split()
        sent_s = float(out[1]) if len(out) == 2 else 0.0
        cut = settle(procs, args.drain_limit)
        b = snapshot(procs)
        f1, p1 = floor.ask(), probe.ask() if probe else {}
        res["flood"] = net(a, b, idle_rate)
        res["flood_floor_got"] = f1.get("events", 0) - f0.get("events", 0)
        res["flood_rate"] = events / sent_s if sent_s > 0 else None
        res["flood_drain_s"] = b[0] - a[0] - sent_s
        if cut:
            res["flood_cut"] = True
            res["notes"].append(f"flood: still busy {args.drain_limit:g} s after it, cut there (a lower bound)")
        if probe:
            res["flood_got"] = received(p1) - received(p0)
            if "via_x" in p1:
                res["flood_via_x"] = p1["via_x"] - p0.get("via_x", 0)
        if is_clackwise:
            res["smaps"] = smaps_kb(reader.pid)
        if reader.poll() is not None:
            res["notes"].append("exited during the run")
    finally:
        display.close()
    return res


# The hold of the holding floor: Clackwise's hook thread's.
HOLD_MS = 50

# The readers whose ratios are spread over --runs runs; the others run once.
REPEATED = ("Clackwise", "Clackwise's capture path (key_probe)", "xi_floor, a second one")


def keystrokes(bindir, args):
    """Every reader once; the repeated ones --runs times. Returns the first
    run of each (for the detailed table) and all runs of the repeated ones."""
    results, spread = [], {}
    for name, argv, env, wait_s in readers(bindir, args.without):
        runs = args.runs if name in REPEATED else 1
        for i in range(runs):
            print(f"keystrokes: {name} ({i + 1} of {runs}) ...", file=sys.stderr, flush=True)
            r = keystroke_run(bindir, name, argv, env, wait_s, args)
            ratios_of(r, args)
            if i == 0:
                results.append(r)
            spread.setdefault(name, []).append(r)
    return results, spread


def ratios_of(r, args):
    """The run's ratios to the floor beside it, and its wake-ups."""
    flood_events, paced_events = 2 * args.flood, 2 * args.paced
    fl = (per_event_us(r, "flood", "reader", flood_events), per_event_us(r, "flood", "floor", flood_events))
    pa = (per_event_us(r, "paced", "reader", paced_events), per_event_us(r, "paced", "floor", paced_events))
    flh = per_event_us(r, "flood", "hold", flood_events)
    pah = per_event_us(r, "paced", "hold", paced_events)
    sw = per_event_switches(r, "paced", "reader", paced_events)
    r["ratios"] = {"flood": fl[0] / fl[1] if fl[0] is not None and fl[1] else None,
                   "paced": pa[0] / pa[1] if pa[0] is not None and pa[1] else None,
                   "flood_hold": fl[0] / flh if fl[0] is not None and flh else None,
                   "paced_hold": pa[0] / pah if pa[0] is not None and pah else None,
                   "hold_floor_paced": pah / pa[1] if pah is not None and pa[1] else None,
                   "switches": sw}


def spread_of(values):
    values = [v for v in values if v is not None]
    if not values:
        return None
    return min(values), statistics.median(values), max(values)


def shown_spread(sp, digits=2):
    return "n/a" if sp is None else " / ".join(f"{v:.{digits}f}" for v in sp)


def print_spread(spread, args):
    """min / median / max of every repeated reader's ratios, with the floor
    against a second floor beside them: the bias of the method itself."""
    print()
    print(f"Spread over {args.runs} runs (min / median / max). The floor against a second, identical "
          f"floor shows the harness's own bias; a reader's ratio is only as good as that row.")
    print()
    rows = []
    for name, runs in spread.items():
        rss = spread_of([r["smaps"].get("Rss", 0) / 1024 for r in runs if "smaps" in r])
        rows.append([name,
                     shown_spread(spread_of([r["ratios"]["paced"] for r in runs])),
                     shown_spread(spread_of([r["ratios"]["flood"] for r in runs])),
                     shown_spread(spread_of([r["ratios"]["paced_hold"] for r in runs])),
                     shown_spread(spread_of([r["ratios"]["flood_hold"] for r in runs])),
                     shown_spread(spread_of([r["ratios"]["switches"] for r in runs])),
                     shown_spread(rss, 1) if rss else "-"])
    markdown(["reader", "pace: × floor", "flood: × floor", f"pace: × holding floor ({HOLD_MS} ms)",
              "flood: × holding floor", "pace: wake-ups per key event", "RSS after the flood, MiB"], rows)
    held = spread_of([r["ratios"]["hold_floor_paced"] for runs in spread.values() for r in runs])
    print()
    print(f"The holding floor against the floor beside it, at pace, over all runs: {shown_spread(held)}")


def per_event_us(res, phase, who, events):
    value = res.get(phase, {}).get(who)
    return value[0] * 1000.0 / events if value else None


def per_event_switches(res, phase, who, events):
    value = res.get(phase, {}).get(who)
    return value[1] / events if value else None


def cell(value, floor, digits=None):
    if value is None:
        return "n/a"
    if digits is not None:
        return f"{value:.{digits}f} ({floor:.{digits}f})"
    return f"{shown(value)} ({shown(floor)})"


def times(value, floor):
    return f"{value / floor:.2f}" if value is not None and floor else "n/a"


def print_keystrokes(results, args):
    flood_events, paced_events = 2 * args.flood, 2 * args.paced
    print()
    print(f"Keystrokes: each reader on its own X server beside the floor reader; a flood of "
          f"{flood_events:,} XTEST events ({args.flood:,} presses and releases), and {args.paced:,} presses "
          f"at {args.rate:g} a second less an idle window of the same length. In brackets the floor's "
          f"figure in the same run; wake-ups are context switches of all threads.")
    print()
    rows = []
    for r in results:
        fl = (per_event_us(r, "flood", "reader", flood_events), per_event_us(r, "flood", "floor", flood_events))
        pa = (per_event_us(r, "paced", "reader", paced_events), per_event_us(r, "paced", "floor", paced_events))
        sw = (per_event_switches(r, "paced", "reader", paced_events),
              per_event_switches(r, "paced", "floor", paced_events))
        counted = "-"
        if "flood_got" in r:
            counted = f"flood {flood_events - r['flood_got']:,} lost, pace {paced_events - r['paced_got']:,} lost"
            if "flood_via_x" in r:
                counted += f"; via X {r['flood_via_x'] + r['paced_via_x']:,}"
        elif "max60" in r:
            counted = f"pace: Max60 {shown(r['max60'])} of {shown(r.get('max60_expected'))}"
        at_least = lambda cut: ">= " if r.get(cut) else ""
        rows.append([r["name"], at_least("flood_cut") + cell(*fl), times(*fl), at_least("paced_cut") + cell(*pa),
                     times(*pa), cell(*sw, digits=2), times(*sw), counted])
    markdown(["reader", "flood: µs CPU per event (floor)", "× floor", "pace: µs CPU per event (floor)", "× floor",
              "pace: wake-ups per event (floor)", "× floor", "counted by the reader"], rows)
    print()
    for r in results:
        floor_counts = (r.get("flood_floor_got"), r.get("paced_floor_got"))
        if floor_counts != (flood_events, paced_events):
            r["notes"].append(f"the floor received {shown(floor_counts[0])} of the flood, "
                              f"{shown(floor_counts[1])} of the pace")
        if r.get("flood_rate") and not r.get("flood_cut"):
            r["notes"].append(f"flood sent at {r['flood_rate']:,.0f} events/s, drained "
                              f"{r['flood_drain_s']:.1f} s after")
        if "xinput_text" in r:
            per = r["xinput_text"]
            r["notes"].append(f"receives {per[1]:.1f} XI2 events and prints {per[0]:,.0f} bytes of text "
                              f"per key event")
        if "smaps" in r:
            r["notes"].append(f"after the flood: Rss {r['smaps'].get('Rss', 0) / 1024:.1f} MiB, "
                              f"Private_Dirty {r['smaps'].get('Private_Dirty', 0) / 1024:.1f} MiB")
        for note in r["notes"]:
            print(f"- {r['name']}: {note}")


def idle(bindir, display, seconds, table, left_out):
    table.section(f"Idle: {seconds} s with no typing, all on one display with a tray")
    shown_dir, hidden_dir = tempfile.mkdtemp(dir=display.dir), tempfile.mkdtemp(dir=display.dir)
    with open(os.path.join(hidden_dir, "Clackwise.ini"), "w") as f:
        f.write("[Clackwise]\nMinimized=1\n")
    clackwise = os.path.join(bindir, "clackwise")
    bare = os.path.join(bindir, "bare_qt_window")
    programs = [("Clackwise, shown", [clackwise], shown_dir, {}),
                ("Clackwise, hidden (Minimized=1)", [clackwise], hidden_dir, {}),
                ("bare Qt window + tray icon", [bare], None, {}),
                ("bare Qt window, repainted once a second", [bare, "repaint"], None, {}),
                ("workrave", ["workrave"], None, GTK_ENV),
                ("screenkey", ["screenkey", "--no-systray"], None, GTK_ENV)]
    programs = [p for p in programs if shutil.which(p[1][0]) and p[0] not in left_out]
    procs = {name: display.spawn(argv, cwd=cwd, env=env) for name, argv, cwd, env in programs}
    time.sleep(8)  # past start-up work
    before = snapshot(procs)
    time.sleep(seconds)
    after = snapshot(procs)
    results = {}
    for name, p in procs.items():
        if p.poll() is not None:
            table.add(f"{name}: exited during the run", "-", "")
            continue
        # A thread that ends takes its switch count along; never show less than nothing.
        cpu = max(0.0, after[1][name][0] - before[1][name][0]) * 60.0 / seconds
        wakeups = max(0, after[1][name][1] - before[1][name][1]) / seconds
        results[name] = (cpu, wakeups, smaps_kb(p.pid))
    visible = display.run(["xdotool", "search", "--onlyvisible", "--name", "^Clackwise$"],
                          capture_output=True, text=True).stdout.split()
    yard = results.get("bare Qt window, repainted once a second")
    for name, (cpu, wakeups, _) in results.items():
        table.add(f"{name}: CPU", cpu, "ms per minute", ratio(cpu, yard and yard[0], "bare repaint"))
        table.add(f"{name}: wake-ups", wakeups, "per second", ratio(wakeups, yard and yard[1], "bare repaint"))
    table.add("main windows titled Clackwise mapped (1: the shown one)", len(visible), "windows")
    table.section("Memory of the running programs at the end of the idle window (smaps_rollup)")
    for name, (_, _, mem) in results.items():
        if name.startswith(("Clackwise", "bare")):
            table.add(f"{name}: Rss", mem.get("Rss", 0) / 1024, "MiB")
            table.add(f"{name}: Private_Dirty", mem.get("Private_Dirty", 0) / 1024, "MiB")
    for p in procs.values():
        display.stop(p)
    return results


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


def print_targets(results, spread, idle_results, args):
    """The targets beside the figures (medians over the runs, the floor's own
    bias beside them); printed, never asserted."""
    clack = next((r for r in results if r["name"] == "Clackwise"), None)
    probe = next((r for r in results if "key_probe" in r["name"]), None)
    rows = []

    def verdict(ok):
        return "n/a" if ok is None else ("met" if ok else "MISSED")

    def median_of(name, key):
        sp = spread_of([r["ratios"][key] for r in spread.get(name, [])])
        return sp[1] if sp else None

    if clack:
        pace, per_key, flood = (median_of("Clackwise", k) for k in ("paced", "switches", "flood"))
        bias = median_of("xi_floor, a second one", "paced")
        bias_flood = median_of("xi_floor, a second one", "flood")
        rows.append(["typing pace: CPU per event (median)", "<= 0.90x floor",
                     f"{shown(pace)}x (floor against floor {shown(bias)}x)", verdict(pace and pace <= 0.9)])
        rows.append(["typing pace: wake-ups per key event (median)", "<= 0.3",
                     f"{per_key:.2f}" if per_key else "n/a", verdict(per_key and per_key <= 0.3)])
        rows.append(["flood: CPU per event (median)", "<= 1.10x floor",
                     f"{shown(flood)}x (floor against floor {shown(bias_flood)}x)",
                     verdict(flood and flood <= 1.1)])
        pace_h, flood_h = median_of("Clackwise", "paced_hold"), median_of("Clackwise", "flood_hold")
        bias_h = median_of("xi_floor, a second one", "paced_hold")
        bias_flood_h = median_of("xi_floor, a second one", "flood_hold")
        rows.append(["typing pace: CPU per event (median), holding floor", "<= 1.0x holding floor",
                     f"{shown(pace_h)}x (non-holding floor against it {shown(bias_h)}x)",
                     verdict(pace_h and pace_h <= 1.0)])
        rows.append(["flood: CPU per event (median), holding floor", "<= 1.5x holding floor",
                     f"{shown(flood_h)}x (non-holding floor against it {shown(bias_flood_h)}x)",
                     verdict(flood_h and flood_h <= 1.5)])
    if probe and "flood_got" in probe:
        lost_flood = 2 * args.flood - probe["flood_got"]
        lost_pace = 2 * args.paced - probe["paced_got"]
        exact = clack and clack.get("max60") is not None and clack.get("max60") == clack.get("max60_expected")
        rows.append([f"lost in a flood of {2 * args.flood:,} events (key_probe)", "0", f"{lost_flood:,}",
                     verdict(lost_flood == 0)])
        rows.append(["paced run counted exactly (key_probe; Clackwise's Max60)", "exact",
                     f"{lost_pace:,} lost; Max60 {shown(clack and clack.get('max60'))} of "
                     f"{shown(clack and clack.get('max60_expected'))}",
                     verdict(lost_pace == 0 and exact)])
    shown_c = idle_results.get("Clackwise, shown")
    yard = idle_results.get("bare Qt window, repainted once a second")
    if shown_c and yard and yard[0] > 0 and yard[1] > 0:
        cpu, wake = shown_c[0] / yard[0], shown_c[1] / yard[1]
        rows.append(["idle shown: CPU, wake-ups", "= bare Qt repaint (within 1.3x)", f"{cpu:.2f}x, {wake:.2f}x",
                     verdict(cpu <= 1.3 and wake <= 1.3)])
    hidden = idle_results.get("Clackwise, hidden (Minimized=1)")
    if hidden:
        rows.append(["idle hidden: wake-ups per second", "<= 0.1", shown(hidden[1]), verdict(hidden[1] <= 0.1)])
    print()
    print("Targets (shown here, never asserted):")
    print()
    markdown(["target", "wanted", "this run", ""], rows)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("bindir")
    ap.add_argument("--idle-seconds", type=int, default=60)
    ap.add_argument("--without", default="", help="comma-separated tools to leave out (workrave,screenkey,xinput)")
    ap.add_argument("--flood", type=int, default=25000, help="key presses of the flood (each also released)")
    ap.add_argument("--paced", type=int, default=1000, help="key presses of the paced session")
    ap.add_argument("--rate", type=float, default=50, help="presses a second of the paced session")
    ap.add_argument("--drain-limit", type=float, default=45,
                    help="seconds to wait for a slow reader to work off a flood")
    ap.add_argument("--runs", type=int, default=5,
                    help="runs of Clackwise, its capture path and the second floor, for min/median/max")
    ap.add_argument("--only", default="micro,keys,idle,memory,startup")
    args = ap.parse_args()
    bindir = os.path.abspath(args.bindir)
    only = set(args.only.split(","))
    args.without = set(filter(None, args.without.split(",")))

    table = Table()
    results, spread, idle_results = [], {}, {}
    if "micro" in only:
        micro(bindir, table)
    if "keys" in only:
        results, spread = keystrokes(bindir, args)
    display = Display()
    try:
        if "startup" in only:
            startup(bindir, display, table)
        if "idle" in only:
            idle_results = idle(bindir, display, args.idle_seconds, table, args.without)
        if "memory" in only:
            memory(bindir, display, table)
    finally:
        display.close()
    if results:
        print_keystrokes(results, args)
        print_spread(spread, args)
    table.print()
    print_targets(results, spread, idle_results, args)


if __name__ == "__main__":
    sys.exit(main())
