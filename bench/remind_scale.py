#!/usr/bin/env python3
"""Whole-process runs of the reminder service over one generated store, pinned to two cores:
`pelmora-remind --next 5` with a warm index (median wall and CPU, largest resident size), and
the service itself on a private session bus: the CPU and wall time until its first plan is done
and it sleeps, its resident memory once idle (smaps_rollup) and its peak.

    bench/remind_scale.py STORE_DIR RUNS PELMORA_REMIND_BINARY [PELMORA_REMIND_BINARY...]

The store comes from remind_bench (PELMORA_BENCH_STORE=DIR PELMORA_BENCH_ITEMS=N). Each binary
gets its own cache, state and runtime folders in a scratch folder, removed at the end, as is the
bus daemon."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from store_scale import CORES, measure, run_once

TICK = os.sysconf("SC_CLK_TCK")


def pinned():
    os.sched_setaffinity(0, CORES)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def kb_field(path, name):
    with open(path) as f:
        for line in f:
            if line.startswith(name):
                return int(line.split()[1])
    return -1


def service_once(args, env):
    """Starts the service, waits until its CPU time stands still for a second (the first plan
    done, asleep in poll), then reads its memory and ends it."""
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, preexec_fn=pinned)
    last_cpu, last_change = -1.0, start
    while True:
        time.sleep(0.005)
        if proc.poll() is not None:
            raise RuntimeError(f"service ended: {proc.stderr.read().decode(errors='replace')[:300]}")
        cpu = cpu_seconds(proc.pid)
        now = time.perf_counter()
        if cpu != last_cpu:
            last_cpu, last_change = cpu, now
        elif now - last_change > 1.0:
            break
    time.sleep(2)  # idle: the store dropped, the allocator trimmed
    rss = kb_field(f"/proc/{proc.pid}/smaps_rollup", "Rss:") / 1024
    anon = kb_field(f"/proc/{proc.pid}/smaps_rollup", "Anonymous:") / 1024
    peak = kb_field(f"/proc/{proc.pid}/status", "VmHWM:") / 1024
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    return last_change - start, last_cpu, rss, anon, peak


def main():
    store, runs, binaries = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    scratch = tempfile.mkdtemp()
    bus = None
    try:
        # A session bus of its own that can start nothing (no notification server either).
        config = os.path.join(scratch, "bus.conf")
        with open(config, "w") as f:
            f.write(f"<busconfig><type>session</type><listen>unix:tmpdir={scratch}</listen>"
                    f"<servicedir>{scratch}</servicedir><policy context=\"default\">"
                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                    "<allow own=\"*\"/></policy></busconfig>\n")
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile",
                                "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        address = bus.stdout.readline().decode().strip()
        files = sum(len(os.listdir(os.path.join(store, d))) for d in os.listdir(store))
        print(f"store {store}: {files} files, pinned to {sorted(CORES)}", flush=True)
        for n, program in enumerate(binaries):
            own = dict(os.environ, TZ="Europe/Berlin", DBUS_SESSION_BUS_ADDRESS=address)
            for var in ("XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
                own[var] = os.path.join(scratch, f"{var}{n}")
                os.makedirs(own[var], mode=0o700)
            print(f"pelmora-remind ({program})", flush=True)
            nxt = [program, "--next", "5", "--from", "2025-06-01T08:00", "--store", store]
            run_once(nxt, own)  # leaves the index
            measure("  --next 5, warm index", nxt, own, runs)
            results = [service_once([program, "--store", store], own) for _ in range(max(1, runs // 2))]
            med = lambda i: statistics.median(r[i] for r in results)
            print(f"  service start to asleep       wall {med(0) * 1000:7.0f} ms   cpu {med(1) * 1000:7.0f} ms   "
                  f"idle RSS {med(2):5.1f} MB (anonymous {med(3):4.1f})   peak {max(r[4] for r in results):5.1f} MB",
                  flush=True)
    finally:
        if bus:
            bus.terminate()
            bus.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
