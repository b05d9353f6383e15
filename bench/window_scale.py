#!/usr/bin/env python3
"""The window's first frame and resident memory over one generated store, under a private Xvfb,
pinned to two cores: with a warm index, and on a first start (no index yet).

    bench/window_scale.py STORE_DIR RUNS [--watch PELMORA_REMIND] PELMORA_BINARY [PELMORA_BINARY...]

Each run starts the program on the store and times from just before the exec to the line the
program writes on $PELMORA_READY_FD once its first frame is presented. Then it waits until the
program has used no CPU for a second (a first start builds its index after the first frame),
reads VmRSS (idle) and VmHWM (peak) from /proc, and ends the program by its pid. Prints the
median first frame, the median idle resident size, the largest peak, and on a first start the
median time until the program went idle (the index built, the marks shown). With --watch, the
reminder service given watches the store (store_scale.py's start_watch) and the warm start is
measured once more with the window asking it.

The store comes from store_bench (PELMORA_BENCH_STORE=DIR PELMORA_BENCH_ITEMS=N). Each binary
gets its own index; Xvfb, the index and the runtime folders live in scratch space removed at the
end."""

import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from store_scale import start_watch, watch_option

CORES = {0, 1}
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def start_xvfb():
    reader, writer = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(writer), "-screen", "0", "480x800x24", "-nolisten", "tcp"],
                            pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writer)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(reader, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(reader)
    return xvfb, ":" + number.decode().strip()


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def status_mb(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def run_once(binary, store, env):
    reader, writer = os.pipe()
    run_env = dict(env, PELMORA_READY_FD=str(writer))
    start = time.monotonic()
    proc = subprocess.Popen([binary, "--store", store, "--date", "2025-06-15"], env=run_env, pass_fds=(writer,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            preexec_fn=lambda: os.sched_setaffinity(0, CORES))
    os.close(writer)
    line = os.read(reader, 16)
    first_frame = time.monotonic() - start
    os.close(reader)
    if not line.startswith(b"ready"):
        proc.wait()
        raise RuntimeError(f"{binary} showed no frame (exit {proc.returncode})")
    # Idle: no CPU used for a second.
    ticks, still_since = cpu_ticks(proc.pid), time.monotonic()
    while time.monotonic() - still_since < 1.0:
        time.sleep(0.1)
        now = cpu_ticks(proc.pid)
        if now != ticks:
            ticks, still_since = now, time.monotonic()
    idle_after = still_since - start
    rss, peak = status_mb(proc.pid, "VmRSS"), status_mb(proc.pid, "VmHWM")
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return first_frame, idle_after, rss, peak


def measure(label, binary, store, env, runs, prepare=None):
    frames, idles, rsses, peak = [], [], [], 0.0
    for _ in range(runs):
        if prepare:
            prepare()
        frame, idle, rss, hwm = run_once(binary, store, env)
        frames.append(frame)
        idles.append(idle)
        rsses.append(rss)
        peak = max(peak, hwm)
    print(f"{label:30} first frame {statistics.median(frames) * 1000:7.1f} ms   idle after "
          f"{statistics.median(idles) * 1000:7.0f} ms   RSS idle {statistics.median(rsses):6.1f} MB   "
          f"peak {peak:6.1f} MB", flush=True)


def main():
    remind, (store, runs, binaries) = watch_option(sys.argv[1:])
    scratch = tempfile.mkdtemp()
    xvfb, display = start_xvfb()
    service = bus = None
    try:
        os.makedirs(os.path.join(scratch, "runtime"), mode=0o700)
        env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", TZ="Europe/Berlin", LC_ALL="en_GB.UTF-8",
                   PELMORA_HOME=os.path.join(SOURCE, "resources") + "/",
                   XDG_RUNTIME_DIR=os.path.join(scratch, "runtime"),
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(scratch, "no-session-bus"))
        if remind:
            service, bus, watched_runtime = start_watch(remind, store, scratch, env)
        print(f"store {store}, display {display}, pinned to {sorted(CORES)}", flush=True)
        for n, binary in enumerate(binaries):
            own = dict(env, XDG_CACHE_HOME=os.path.join(scratch, f"cache{n}"))
            print(f"pelmora ({binary})", flush=True)
            measure("  first start (no index)", binary, store, own, max(1, min(runs, 3)),
                    lambda: shutil.rmtree(own["XDG_CACHE_HOME"], ignore_errors=True))
            measure("  warm index", binary, store, own, runs)
            if remind:
                watched = dict(own, XDG_RUNTIME_DIR=watched_runtime)
                run_once(binary, store, watched)  # checks every file once under the watch's token
                measure("  warm index, watched", binary, store, watched, runs)
    finally:
        for process in (service, bus):
            if process:
                process.terminate()
                process.wait()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
