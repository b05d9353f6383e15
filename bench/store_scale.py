#!/usr/bin/env python3
"""Whole-process runs over one generated store, pinned to two cores: `pelmora --list` of a month
with a warm index and the first run ever (no index), beside calcurse and khal over the same
appointments. Prints the median wall and CPU time (user + system) of each and the largest
resident size seen.

    bench/store_scale.py STORE_DIR RUNS [--watch PELMORA_REMIND] PELMORA_BINARY [PELMORA_BINARY...]

Several binaries (a build before a change and after it) run side by side, each with an index
of its own. With --watch, the reminder service given runs on the store too (on a private
session bus, with a runtime folder of its own) and the warm `--list` is measured once more
with its watch answering; its resident memory once idle is printed.

The store comes from store_bench (PELMORA_BENCH_STORE=DIR PELMORA_BENCH_ITEMS=N). The index and
calcurse's and khal's own data live in a scratch folder, removed at the end."""

import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

CORES = {0, 1}


def run_once(args, env):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        proc = subprocess.Popen(args, stdout=null, stderr=subprocess.PIPE, env=env,
                                preexec_fn=lambda: os.sched_setaffinity(0, CORES))
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        raise RuntimeError(f"{args[0]} failed: {err.decode(errors='replace')[:300]}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def measure(label, args, env, runs, prepare=None):
    walls, cpus, peak = [], [], 0.0
    for _ in range(runs):
        if prepare:
            prepare()
        wall, cpu, rss = run_once(args, env)
        walls.append(wall)
        cpus.append(cpu)
        peak = max(peak, rss)
    print(f"{label:38} wall {statistics.median(walls) * 1000:7.1f} ms   "
          f"cpu {statistics.median(cpus) * 1000:7.1f} ms   peak RSS {peak:6.1f} MB", flush=True)


def status_field(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name):
                return int(line.split()[1]) / 1024
    return 0.0


def start_watch(remind, store, scratch, env):
    """The reminder service on a private bus; returns its process, the bus's, and the runtime folder."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            f"--address=unix:tmpdir={scratch}"], stdout=subprocess.PIPE, text=True)
    address = bus.stdout.readline().strip()
    runtime = os.path.join(scratch, "run")
    os.makedirs(runtime, mode=0o700)
    service_env = dict(env, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime,
                       XDG_STATE_HOME=os.path.join(scratch, "service-state"),
                       XDG_CACHE_HOME=os.path.join(scratch, "service-cache"))
    service = subprocess.Popen([remind, "--store", store], env=service_env, stderr=subprocess.DEVNULL,
                               preexec_fn=lambda: os.sched_setaffinity(0, CORES))
    socket = os.path.join(runtime, "pelmora", "store-watch")
    for _ in range(6000):  # its first start at 100,000 items builds an index: some seconds
        if os.path.exists(socket) or service.poll() is not None:
            break
        time.sleep(0.05)
    if not os.path.exists(socket):
        raise RuntimeError("the reminder service did not start its watch")
    time.sleep(2)  # its check under the watch's token done, asleep
    return service, bus, runtime


def watch_option(args):
    """The reminder service of `--watch PELMORA_REMIND` (None without it), and STORE_DIR RUNS
    BINARIES... from the rest."""
    remind = None
    if "--watch" in args:
        at = args.index("--watch")
        remind = os.path.abspath(args[at + 1])
        args = args[:at] + args[at + 2:]
    return remind, (os.path.abspath(args[0]), int(args[1]), args[2:])


def main():
    remind, (store, runs, binaries) = watch_option(sys.argv[1:])
    scratch = tempfile.mkdtemp()
    service = bus = None
    try:
        # No reader asks a watch unless told where: the machine's own runtime folder is left out.
        env = dict(os.environ, TZ="Europe/Berlin", XDG_RUNTIME_DIR="")
        if remind:
            service, bus, runtime = start_watch(remind, store, scratch, env)
            print(f"reminder service ({remind}) watching, idle: resident {status_field(service.pid, 'VmRSS:'):.1f} MB, "
                  f"peak {status_field(service.pid, 'VmHWM:'):.1f} MB", flush=True)
        files = len(glob.glob(os.path.join(store, "*", "*.ics")))
        print(f"store {store}: {files} files, {os.cpu_count()} cores, pinned to {sorted(CORES)}", flush=True)
        month = ["--list", "2025-06-01", "2025-06-30", "--store", store]
        for n, pelmora in enumerate(binaries):
            own = dict(env, XDG_CACHE_HOME=os.path.join(scratch, f"cache{n}"))
            name = f"pelmora ({pelmora})"
            print(name, flush=True)
            measure("  --version", [pelmora, "--version"], own, runs)
            run_once([pelmora] + month, own)  # leaves the index
            measure("  --list month, warm index", [pelmora] + month, own, runs)
            if remind:
                watched = dict(own, XDG_RUNTIME_DIR=runtime)
                run_once([pelmora] + month, watched)  # checks every file once under the watch's token
                measure("  --list month, warm index, watched", [pelmora] + month, watched, runs)
            measure("  --list month, first ever", [pelmora] + month, own, 3,
                    lambda: shutil.rmtree(own["XDG_CACHE_HOME"], ignore_errors=True))
            # The window's first frame of the month with its marks, painted without a display.
            render = [pelmora, "--render", os.path.join(scratch, "month.png"), "--size", "480x800",
                      "--date", "2025-06-15", "--store", store]
            measure("  --render month, warm index", render, own, runs)

        if shutil.which("calcurse"):
            data = os.path.join(scratch, "calcurse")
            os.makedirs(data)
            events = re.compile(r"BEGIN:VEVENT\r?\n.*?END:VEVENT\r?\n", re.S)
            with open(os.path.join(scratch, "all.ics"), "w", newline="") as out:
                out.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n")
                for path in sorted(glob.glob(os.path.join(store, "calendar", "*.ics"))):
                    with open(path, newline="") as f:
                        out.write("".join(events.findall(f.read())))
                out.write("END:VCALENDAR\r\n")
            subprocess.run(["calcurse", "-D", data, "-q", "-i", os.path.join(scratch, "all.ics")], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            measure("calcurse -Q month", ["calcurse", "-D", data, "-Q", "--filter-type", "cal", "--from",
                                         "06/01/2025", "--to", "06/30/2025"], env, runs)
        if shutil.which("khal"):
            conf = os.path.join(scratch, "khal.conf")
            with open(conf, "w") as f:
                f.write(f"[calendars]\n[[bench]]\npath = {store}/calendar\n[sqlite]\npath = {scratch}/khal.db\n"
                        "[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                        "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n"
                        "local_timezone = Europe/Berlin\ndefault_timezone = Europe/Berlin\n")
            khal = ["khal", "-c", conf, "list", "2025-06-01", "2025-06-30"]
            run_once(khal, env)  # fills khal's own cache
            measure("khal list month, warm", khal, env, 3)
        if service:
            print(f"reminder service after the runs: resident {status_field(service.pid, 'VmRSS:'):.1f} MB, "
                  f"peak {status_field(service.pid, 'VmHWM:'):.1f} MB", flush=True)
    finally:
        for proc in (service, bus):
            if proc:
                proc.terminate()
                proc.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
