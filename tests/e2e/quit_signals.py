#!/usr/bin/python3
"""The real program ended as a desktop ends it: a logout's SIGHUP or SIGTERM, `kill`, Ctrl+C's SIGINT in its
terminal. Each signal must close it as its window's close button does, within a few seconds and with exit
status 0, whatever has played: the window placement saved, a running render cancelled without a result file,
the temporary source files gone, no process of it left.

    quit_signals.py PROGRAM ARTEFACT_FOLDER

Each case runs the program afresh with its own home on one virtual display, driven by X input found through
the accessibility tree (run it inside its own D-Bus session: tests/e2e/run_quit_signals.sh). Audio goes
through SDL's disk driver, so what the program played is seen as the file it writes. Prints PASS or FAIL
per case; the exit status is 1 when any failed."""

import array
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import time

from desktop import Desktop, StepFailed, VirtualDisplay, wait_for
from road import REACT, Road, check

# How long the program may take from the signal to its exit. A cancelled render stops within about a
# second; the rest is the close itself, on a loaded machine.
CLOSE_WITHIN = 10
# Where the window is moved to: its placement must be found in the settings after the signal.
MOVED_TO = (137, 91)


def processes_in_session(session):
    """The processes still running in the session the program was started in, as (pid, name) pairs."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The name is in parentheses and may hold spaces; the session id is the fourth field after it.
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        if int(stat[stat.rindex(")") + 2:].split()[3]) == session:
            found.append((int(entry), name))
    return found


class SignalCase(Road):
    """One start of the program with a fresh home, using the road's ways of driving the window."""

    def __init__(self, binary, artefacts, desktop):
        super().__init__(binary, artefacts, desktop)
        self.crops = os.path.join(os.environ["XDG_RUNTIME_DIR"], "nimbral_input")

    def note(self, what):
        print(f"    +{time.monotonic() - self.began:5.1f} s {what}", flush=True)

    def make_recording(self):
        """A twenty-second plucked chord, long enough to be still playing when the signal comes."""
        path = os.path.join(self.sounds, "chord.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "20",
                        "pluck", "C3", "pluck", "E3", "pluck", "G3", "pluck", "C4", "remix", "1,3", "2,4",
                        "norm", "-3"], check=True, capture_output=True)
        return path

    def crop_files(self):
        return sorted(glob.glob(os.path.join(self.crops, "nimbral_crop_*")))

    def settings(self):
        path = os.path.join(self.data, "app-settings.json")
        if not os.path.exists(path):
            return {}
        with open(path) as f:
            return json.load(f)

    # --- getting there -----------------------------------------------------------------------------
    def ready(self):
        """Starts the program and moves its window where the settings must find it after the signal."""
        self.start()
        self.desktop.xdotool("windowmove", "--sync", self.ui.window, *MOVED_TO)
        wait_for(lambda: (lambda g: (g.x, g.y) == MOVED_TO)(self.desktop.geometry(self.ui.window)), REACT,
                 "the window to move")
        self.ui.frame = self.desktop.geometry(self.ui.window)
        # Answering the accessibility bus needs the program's event loop, which has seen the move by then.
        self.program.attach()
        self.note("the window is up")

    def load(self):
        """Opens the recording through Ctrl+O and the file dialog; keeps where its play button is. (The
        accessibility tree is read before anything plays: while the playhead moves, reading it is slow.)"""
        path = self.make_recording()
        before = set(self.desktop.windows("."))
        self.desktop.key("ctrl+o")
        dialog = self.wait_for_file_dialog(before)
        self.desktop.activate(dialog)
        time.sleep(0.3)  # the dialog's own focus settles on its file name field after it is mapped
        self.desktop.key("ctrl+a")
        self.desktop.type(path)
        self.desktop.key("Return")
        wait_for(lambda: dialog not in self.desktop.windows("."), REACT, "the file dialog to close")
        self.ui.focus()
        self.play = self.ui.find("Play", role="push button", within=self.source_column(), timeout=REACT)
        self.note("the sound is loaded")

    def start_playing(self):
        self.desktop.click(self.play.box.cx, self.play.box.cy)
        wait_for(self.sound_reached_the_device, REACT, "the sound to reach the audio device")
        self.note("the sound plays")

    def sound_reached_the_device(self):
        """Whether the disk driver's file holds more than silence (it is written in 32-bit floats)."""
        path = os.path.join(self.artefacts, "audio-out.raw")
        if not os.path.exists(path):
            return False
        with open(path, "rb") as f:
            f.seek(max(0, os.path.getsize(path) - 262144) // 4 * 4)
            samples = array.array("f", f.read())
        return any(abs(v) > 1e-3 for v in samples)

    def trim_start(self):
        """Switches the time selection on and drags its start handle a quarter of the way in, so the render
        works from a cropped temporary copy of the sound. The waveform lies between the elapsed and the total
        time on the source's player row, the start handle's knob at its left end. The selection's hint says
        when the handles are there and when the drag has taken; on a loaded machine a press can come before
        the handles are laid out, so a drag that has not taken is made again."""
        self.desktop.key("ctrl+t")
        column = self.source_column()
        self.ui.find("Drag the handles to select a part of the sample", within=column, timeout=REACT)
        times = [e for e in self.ui.visible(within=column) if e.role == "label" and e.name[:1].isdigit()
                 and ":" in e.name and abs(e.box.cy - self.play.box.cy) <= 6]
        check(len(times) >= 2, f"the player row's times are not on screen: {times}")
        elapsed, total = sorted(times, key=lambda e: e.box.x)[:2]
        left = elapsed.box.x + elapsed.box.w + 4
        right = total.box.x - 4
        taken = "Nimbral weaves moments from your selection \u2014 each generation picks different ones"
        for _ in range(3):
            self.desktop.drag(left + 8, self.play.box.cy, left + (right - left) // 4, self.play.box.cy)
            try:
                wait_for(lambda: self.ui.visible(taken, within=column), 20, "the drag to take")
                break
            except StepFailed:
                continue
        else:
            raise StepFailed("three drags of the selection's start handle did not move it")
        self.note("the start is trimmed")

    # --- the signal and what it leaves ------------------------------------------------------------
    def end_with(self, sig):
        process = self.program.process
        sent = time.monotonic()
        os.kill(process.pid, sig)
        try:
            status = process.wait(CLOSE_WITHIN)
        except subprocess.TimeoutExpired:
            raise StepFailed(f"still running {CLOSE_WITHIN} s after {signal.Signals(sig).name}")
        took = time.monotonic() - sent
        print(f"    {signal.Signals(sig).name}: exit status {status} after {took:.2f} s", flush=True)
        ended = f"was killed by {signal.Signals(-status).name}" if status < 0 else f"ended with status {status}"
        check(status == 0, f"the program {ended} after {signal.Signals(sig).name}")
        left = processes_in_session(process.pid)
        check(not left, f"processes of the program's session outlived it: {left}")
        saved = self.settings()
        check((saved.get("windowX"), saved.get("windowY")) == MOVED_TO,
              f"the window placement was not saved: the settings hold {saved}")
        check(not self.crop_files(), f"temporary files left: {self.crop_files()}")

    def output_left(self):
        return [os.path.basename(p) for p in self.output_files()]

    def log(self):
        with open(os.path.join(self.data, "nimbral.log"), errors="replace") as f:
            return f.read()


def case_hangup_before_any_sound(run):
    run.ready()
    run.end_with(signal.SIGHUP)


def case_terminate_while_playing(run):
    run.ready()
    run.load()
    run.start_playing()
    run.end_with(signal.SIGTERM)


def case_interrupt_during_a_render(run):
    run.ready()
    run.load()
    run.trim_start()
    pill = run.idle(REACT)
    run.start_playing()
    run.desktop.click(pill.box.cx, pill.box.cy)
    # The render starts by writing the cropped copy, and then works for seconds: the signal comes at once.
    wait_for(run.crop_files, REACT, "the render's cropped copy of the sound", interval=0.05)
    run.end_with(signal.SIGINT)
    check("cancelling the running render" in run.log(), "the render had ended before the signal")
    check(not run.output_left(), f"the cancelled render left files in Output: {run.output_left()}")


CASES = [
    ("SIGHUP before any sound has played", case_hangup_before_any_sound),
    ("SIGTERM while the sound plays", case_terminate_while_playing),
    ("SIGINT during a render of a cropped sound", case_interrupt_during_a_render),
]


def main():
    binary, artefacts = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.path.exists(artefacts):
        shutil.rmtree(artefacts)
    os.makedirs(artefacts)
    display = VirtualDisplay()
    desktop = Desktop(display, artefacts)
    failed = False
    began = time.monotonic()
    try:
        for number, (title, case) in enumerate(CASES, 1):
            run = SignalCase(binary, os.path.join(artefacts, f"case{number}"), desktop)
            t0 = time.monotonic()
            run.began = t0
            try:
                case(run)
                print(f"[PASS] {title} ({time.monotonic() - t0:.1f} s)", flush=True)
            except Exception as error:
                failed = True
                print(f"[FAIL] {title}: {run.failure(error)}", flush=True)
            finally:
                if run.program:
                    run.program.kill()
    finally:
        display.close()
    print(f"\nThe cases took {time.monotonic() - began:.0f} s; program logs in {artefacts}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
