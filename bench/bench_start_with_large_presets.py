#!/usr/bin/python3
"""Starts the real program as a person does and times its window: a clean start beside a start whose
presets file carries one large value of another version (a text of the given size, which the store sets
aside), and a quit signal sent during each kind of start.

    xvfb-run -a python3 bench/bench_start_with_large_presets.py PROGRAM [--megabytes 50] [--runs 5]
                                                                      [--signal-after 0.5]

Each start has a fresh home and data folder. The window counts as shown once xdotool finds it mapped;
the quit signal (SIGTERM) goes to the program the given seconds after it was started, and the time to
its exit is measured from the signal. The two kinds of start alternate, so a machine that grows busier
weighs on both. Prints each run and the medians."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time


def fresh_home(megabytes):
    home = tempfile.mkdtemp(prefix="nimbral-bench-home-")
    data = os.path.join(home, "data")
    os.makedirs(os.path.join(data, "Nimbral"))
    runtime = tempfile.mkdtemp(prefix="nimbral-bench-runtime-")
    os.chmod(runtime, 0o700)
    if megabytes > 0:
        with open(os.path.join(data, "Nimbral", "custom-presets-native.json"), "w") as f:
            f.write('{\n  "legacy_migrated": true,\n  "notes": "')
            f.write("x" * (megabytes * 1000 * 1000))
            f.write('",\n  "presets": [],\n  "version": 2\n}')
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, SDL_AUDIODRIVER="dummy")
    env.pop("QT_QPA_PLATFORM", None)
    return home, runtime, env


def window_shown():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Nimbral$"], capture_output=True)
    return found.returncode == 0 and found.stdout.strip() != b""


def start(program, megabytes, signal_after):
    """Seconds to the window (signal_after < 0), or seconds from the quit signal to the exit."""
    home, runtime, env = fresh_home(megabytes)
    try:
        begun = time.monotonic()
        process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result = None
        while process.poll() is None and time.monotonic() - begun < 300:
            now = time.monotonic() - begun
            if signal_after < 0 and window_shown():
                result = now
                break
            if signal_after >= 0 and now >= signal_after:
                process.send_signal(signal.SIGTERM)
                sent = time.monotonic()
                process.wait(300)
                result = time.monotonic() - sent
                break
            time.sleep(0.02)
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        return result
    finally:
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--megabytes", type=int, default=50)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--signal-after", type=float, default=0.5)
    args = parser.parse_args()
    kinds = [("clean start", 0), (f"{args.megabytes} MB value in the presets", args.megabytes)]
    window = {name: [] for name, _ in kinds}
    quit_after = {name: [] for name, _ in kinds}
    for run in range(args.runs):
        for name, megabytes in kinds:
            shown = start(args.program, megabytes, -1)
            ended = start(args.program, megabytes, args.signal_after)
            window[name].append(shown)
            quit_after[name].append(ended)
            print(f"run {run + 1} {name}: window after {seconds(shown)}; SIGTERM {args.signal_after:.1f} s into the "
                  f"start ended it {seconds(ended)} later", flush=True)
    for name, _ in kinds:
        print(f"median {name}: window after {seconds(median(window[name]))}, "
              f"exit {seconds(median(quit_after[name]))} after SIGTERM")


def seconds(value):
    return "never (300 s)" if value is None else f"{value:.2f} s"


def median(values):
    """The median of the runs that ended, None when none did."""
    ended = [v for v in values if v is not None]
    return statistics.median(ended) if ended else None


if __name__ == "__main__":
    main()
