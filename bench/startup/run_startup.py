#!/usr/bin/env python3
"""Start-up bench: the viewer against a bare SDL2 + OpenGL 3.3 window, taken in turns.

For each program: the time from exec to the return of its first buffer swap, and its peak
resident memory over its first frames (both taken by startup_probe, preloaded). A third
program, the bare window drawing one shaded triangle through a framebuffer object, shows what
drawing with shaders alone costs on the same driver. For the viewer also a breakdown of its start-up by the steps the probe sees, and its memory after
100 reloads by the keys A and B against its memory after the first load.

usage: run_startup.py BUILD_DIR [--runs N]     (starts its own Xvfb when there is no DISPLAY)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FRAMES = 10  # frames each program presents before it ends: its peak memory includes them
PHASES = [("window_created", "window"), ("gl_context", "GL context"), ("first_model", "model file"),
          ("first_map", "normal map"), ("first_effect", "effect file"), ("fork", "compile child"),
          ("font_start", "font"), ("fontconfig_ready", "fontconfig"), ("font_matched", "font match"),
          ("glyphs_done", "glyphs"), ("first_swap", "first frame")]


def read_probe(path):
    events = {}
    lines = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                parts = line.split(None, 2)
                if len(parts) >= 2:
                    lines.append(parts)
                    events.setdefault(parts[0], (int(parts[1]), parts[2].strip() if len(parts) > 2 else ""))
    # the compile child is the first process forked once the effect file has been opened
    if "first_effect" in events:
        forks = [int(p[1]) for p in lines if p[0] == "fork" and int(p[1]) >= events["first_effect"][0]]
        events.pop("fork", None)
        if forks:
            events["fork"] = (forks[0], "")
    return events, lines


def run_once(command, workdir, probe, frames=FRAMES):
    out = tempfile.mktemp(prefix="startup-probe-")
    env = dict(os.environ, LD_PRELOAD=probe, STARTUP_PROBE_OUT=out, STARTUP_PROBE_FRAMES=str(frames))
    start = time.monotonic_ns()
    process = subprocess.Popen(command, cwd=workdir, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise SystemExit("run_startup: %s did not present %d frames" % (command[0], frames))
    events, _ = read_probe(out)
    os.unlink(out)
    if "first_swap" not in events or "peak_rss" not in events:
        raise SystemExit("run_startup: %s ended without presenting (exit %s)" % (command[0], process.returncode))
    times = {name: (t - start) / 1e6 for name, (t, _) in events.items()}
    return times, int(events["peak_rss"][1]) / 1024.0


def resident_mb(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("VmRSS:", "VmHWM:")):
                values[line.split(":")[0]] = int(line.split()[1]) / 1024.0
    return values


def wait_for_model_opens(out, count, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        _, lines = read_probe(out)
        if sum(1 for parts in lines if parts[0] == "open_model") >= count:
            return True
        time.sleep(0.2)
    return False


def reload_run(viewer, workdir, probe, reloads):
    """The viewer's memory after its first load and after `reloads` loads by A and B."""
    out = tempfile.mktemp(prefix="startup-probe-")
    env = dict(os.environ, LD_PRELOAD=probe, STARTUP_PROBE_OUT=out)
    process = subprocess.Popen([viewer], cwd=workdir, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 60
        while "first_swap" not in read_probe(out)[0] and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(1.0)
        first = resident_mb(process.pid)
        window = subprocess.run(["xdotool", "search", "--name", "^REZadE3Z9$"], capture_output=True,
                                text=True).stdout.split()
        if not window:
            raise SystemExit("run_startup: no viewer window found")
        keys = ["b", "a"] * (reloads // 2)
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=False)
        subprocess.run(["xdotool", "key", "--window", window[0], "--delay", "30"] + keys, check=True)
        if not wait_for_model_opens(out, 1 + reloads, 300):
            raise SystemExit("run_startup: the viewer did not finish %d reloads" % reloads)
        time.sleep(1.0)
        after = resident_mb(process.pid)
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if os.path.exists(out):
            os.unlink(out)
    return first, after


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--reloads", type=int, default=100)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", sys.executable]
                  + sys.argv)

    build = os.path.abspath(args.build)
    bare = os.path.join(build, "bench", "startup", "bench_startup_bare")
    probe = os.path.join(build, "bench", "startup", "libstartup_probe.so")
    viewer = os.path.join(build, "viewer", "viewer")
    for path in (bare, probe, viewer):
        if not os.path.exists(path):
            raise SystemExit("run_startup: %s is not built" % path)

    workdir = tempfile.mkdtemp(prefix="startup-bench-")
    try:
        shutil.copy(os.path.join(REPO, "ryv.fx"), workdir)
        shutil.copytree(os.path.join(REPO, "data"), os.path.join(workdir, "data"))

        programs = (("bare", [bare]), ("triangle", [bare, "triangle"]), ("viewer", [viewer]))
        # one unmeasured run of each warms the file cache and the shader caches alike
        for _, command in programs:
            run_once(command, workdir, probe)
        results = {name: [] for name, _ in programs}
        for _ in range(args.runs):
            for name, command in programs:
                results[name].append(run_once(command, workdir, probe))

        def median(name, key):
            return statistics.median(r[0][key] for r in results[name])

        first = {name: median(name, "first_swap") for name in results}
        peak = {name: statistics.median(r[1] for r in results[name]) for name in results}
        window = {name: median(name, "window_created") for name in results}
        print("start-up, median of %d runs each, taken in turns (time from exec)" % args.runs)
        print("%-8s %18s %18s %14s" % ("program", "first frame (ms)", "window at (ms)", "peak RSS (MB)"))
        for name in results:
            print("%-8s %18.1f %18.1f %14.1f" % (name, first[name], window[name], peak[name]))
        print("first frame: viewer / bare = %.2f (target 1.30); triangle / bare = %.2f"
              % (first["viewer"] / first["bare"], first["triangle"] / first["bare"]))
        print("peak RSS: viewer - bare = %.1f MB (target 25); triangle - bare = %.1f MB"
              % (peak["viewer"] - peak["bare"], peak["triangle"] - peak["bare"]))

        print("viewer's start-up by step (median ms from exec; the step's own time after it):")
        previous = 0.0
        for key, label in PHASES:
            values = [r[0][key] for r in results["viewer"] if key in r[0]]
            if not values:
                continue
            at = statistics.median(values)
            print("  %-14s at %7.1f   +%6.1f" % (label, at, at - previous))
            previous = at

        if args.reloads:
            loaded, reloaded = reload_run(viewer, workdir, probe, args.reloads)
            print("viewer memory: after the first load RSS %.1f MB (peak %.1f); after %d reloads "
                  "RSS %.1f MB (peak %.1f); ratio %.3f (target 1.10)"
                  % (loaded["VmRSS"], loaded["VmHWM"], args.reloads, reloaded["VmRSS"],
                     reloaded["VmHWM"], reloaded["VmRSS"] / loaded["VmRSS"]))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main()
