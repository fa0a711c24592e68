#!/usr/bin/python3
"""The real program on small screens: a laptop's 1366 x 768, the 698 px a 768 px screen leaves below a top bar
and a title bar, and a window a person made 1100 x 700 on a larger screen. Driven by X input through every
state that makes the pages taller (a sound loaded, a saved chain preset with its banner, a render running, a
result, the removed-result notice, the Custom page with its chain), it checks in each state that the window
keeps its size and lies inside the screen, and that the Generate pill is whole inside the window and the
screen, found on the screen's pixels and clicked there.

    small_screens.py PROGRAM ARTEFACT_FOLDER

Run it inside its own D-Bus session: tests/e2e/run_small_screens.sh. Prints one line per state with the
window's and the pill's place, PASS or FAIL per screen; the exit status is 1 when any failed."""

import json
import os
import shutil
import subprocess
import sys
import time

from desktop import Box, Desktop, StepFailed, VirtualDisplay, current_name, wait_for
from road import BUSY_PILL, GENERATE, IDLE_PILL, REACT, Road, tell

BUSY = "Generating…"
PRESET = "Night Chain"
LOCKED_NOTE = "Parameters are set by the chain \u2014 adjust Duration only"


class Screen:
    def __init__(self, title, width, height, window=None):
        self.title, self.width, self.height, self.window = title, width, height, window

    @property
    def area(self):
        """The screen's available area: the virtual X server has no panel, so all of it."""
        return Box(0, 0, self.width, self.height)


SCREENS = [
    Screen("a 1366 x 768 screen", 1366, 768),
    Screen("a 1366 x 698 screen (768 px less a top bar and a title bar)", 1366, 698),
    Screen("a 1100 x 700 window on a 1600 x 1000 screen", 1600, 1000, window=(1100, 700)),
]


def inside(box, area):
    return box.x >= area.x and box.y >= area.y and box.x + box.w <= area.x + area.w and box.y + box.h <= area.y + area.h


class SmallScreen(Road):
    """One start of the program on one screen, with a saved chain preset in its data folder."""

    def __init__(self, binary, artefacts, desktop, screen):
        super().__init__(binary, artefacts, desktop)
        self.screen = screen
        self.size = None
        self.problems = []

    def make_recording(self):
        """A two-second plucked chord: the renders stay short."""
        path = os.path.join(self.sounds, "chord.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "2",
                        "pluck", "C3", "pluck", "E3", "pluck", "G3", "remix", "1,3", "2", "norm", "-3"],
                       check=True, capture_output=True)
        return path

    def save_chain_preset(self):
        """A chain preset as the program saves one, 30 minutes long, whose render runs long enough to be seen
        busy (and is cancelled): the source stretched a hundredfold, then blurred and two reverbs over it."""
        def step(module, **params):
            return {"bypassed": False, "module": module, "params": params, "stereo_spread": 0}
        chain = [step("paulstretch", stretch_factor=100.0, window_size_sec=2.0), step("spectral_blur", time_blur=5.0),
                 step("shimmer_reverb"), step("reverb")]
        preset = {"id": "small-screens-1", "name": PRESET, "date": "2026-01-05T10:00:00Z", "styleId": "lumineux",
                  "chaos": 35, "brightness": 0, "stretchIntensity": 30, "targetDuration": 30.0, "qorSeed": 424242,
                  "legacySeed56": 0, "icon": "moon", "chainJSON": json.dumps(chain, separators=(",", ":"))}
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "custom-presets-native.json"), "w") as f:
            json.dump({"version": 2, "legacy_migrated": True, "presets": [preset]}, f, indent=2)

    # --- what is measured in each state ------------------------------------------------------------
    def pill_rows(self, label, height):
        return super().pill_rows(label, height, limit=self.screen.height)

    def fits(self, state, busy=None):
        """Checks the window and the Generate pill in this state; a shortfall is kept, and the walk goes on.
        busy, when given, is the progress face's label as already read."""
        label, window_problems, pill_problems = self.measure(state, busy)
        self.problems += window_problems + pill_problems
        return label

    def measure(self, state, busy=None):
        """The window and the Generate pill in this state, as (the pill's label, what is wrong with the window's
        size or place, what is wrong with the pill). busy, when given, is the progress face's label as already
        read: a render can end while the whole window is read again on a loaded machine (the busy face's
        animation makes each reading slow)."""
        self.ui.frame = window = self.desktop.geometry(self.ui.window)
        # The part of the window that is on the screen.
        left, top = max(window.x, 0), max(window.y, 0)
        seen = Box(left, top, min(window.x + window.w, self.screen.width) - left,
                   min(window.y + window.h, self.screen.height) - top)
        shot = self.desktop.screenshot(state.replace(" ", "-"), seen)
        line = f"    {state}: window {window.w}x{window.h} at ({window.x},{window.y})"
        window_problems, pill_problems = [], []

        if (window.w, window.h) != self.size:
            window_problems.append(f"the window changed its size from {self.size[0]}x{self.size[1]} to "
                                   f"{window.w}x{window.h}")
        if not inside(window, self.screen.area):
            window_problems.append(f"the window {window} reaches past the screen {self.screen.area}")
        label = None
        if state != "import prompt":
            name = BUSY if busy else GENERATE
            seen = [busy] if busy else self.ui.visible(name, within=self.mode_column())
            if not seen:
                pill_problems.append(f"no {name!r} inside the window")
            else:
                label = seen[0]
                line += f"; {name!r} at y {label.box.y}..{label.box.y + label.box.h}"
                if not (inside(label.box, window) and inside(label.box, self.screen.area)):
                    pill_problems.append(f"{name!r} {label.box} is not inside the window {window} and the screen")
                rows = self.pill_rows(label.box, BUSY_PILL if busy else IDLE_PILL)
                if rows is None:
                    pill_problems.append(f"no pill under {name!r}")
                else:
                    line += f", pill y {rows[0]}..{rows[1]}"
                    bottom = min(window.y + window.h, self.screen.height)
                    tall = rows[1] - rows[0]
                    want = (BUSY_PILL if busy else IDLE_PILL) - 4
                    if tall < want or rows[1] >= bottom or rows[0] <= window.y:
                        pill_problems.append(f"the pill covers rows {rows[0]}..{rows[1]} ({tall} px, at least {want} "
                                             f"wanted) in a window and screen that end at {bottom}: it is cut")
        found = window_problems + pill_problems
        print(line + (f"  << {'; '.join(found)}" if found else ""), flush=True)

        def kept(problems):
            return [f"{state}: {text} (see {os.path.basename(shot)})" for text in problems]
        return label, kept(window_problems), kept(pill_problems)

    def output_sizes(self):
        """The sizes of the output folder's files. A render's part file renamed into place between the listing
        and the reading of its size is left out: the next reading finds it under its new name."""
        sizes = []
        for path in self.output_files():
            try:
                sizes.append(os.path.getsize(path))
            except OSError:
                pass
        return sizes

    # --- the walk ----------------------------------------------------------------------------------
    def wait_until_size_settles(self):
        def settled():
            first = self.desktop.geometry(self.ui.window)
            time.sleep(0.5)
            second = self.desktop.geometry(self.ui.window)
            return second if (first.w, first.h, first.x, first.y) == (second.w, second.h, second.x, second.y) else None
        return wait_for(settled, REACT, "the window's size to settle")

    def begin(self):
        self.save_chain_preset()
        self.start()
        self.program.attach()
        self.ui.gone("From song to soundscape", timeout=REACT)
        if self.screen.window:
            # The person's own size, as a window manager gives it when they drag the window's edge.
            self.desktop.xdotool("windowsize", "--sync", self.ui.window, *self.screen.window)
        window = self.wait_until_size_settles()
        self.size = (window.w, window.h)
        self.ui.find("Import Audio", within=self.mode_column(), timeout=REACT)
        self.fits("import prompt")

    def click_generate(self):
        label = self.idle(REACT)
        self.desktop.click(label.box.cx, label.box.cy)
        return label

    def start_generating(self):
        """Clicks Generate and waits for the progress face, seen first on the screen's pixels (the pill grows to
        80 px), which is quicker than the accessibility tree while a render runs; returns its label."""
        label = self.click_generate()
        self.generate_place = label.box
        wait_for(lambda: self.busy_on_screen(label.box), REACT, "the pill to grow into the progress face",
                 interval=0.05)
        return self.ui.find_last(BUSY, within=self.mode_column(), timeout=REACT)

    def cancel_from_face(self, busy, files_before):
        """Clicks the progress face to cancel the render. True when the click cancelled it; False when the render
        ended as the click came, so that the click started another render, which is cancelled in turn: the
        finished render's result is kept. Either way returns once the files have settled."""
        results = len([f for f in files_before if not os.path.basename(f).startswith(".")])

        def finished():
            return len(self.result_files()) > results and self.output_files() == self.result_files()

        def pill_back(what):
            # A render that ended meanwhile writes its result, which ends the wait too: the pill may have gone
            # back and grown again between two looks.
            wait_for(lambda: not self.busy_on_screen(self.generate_place) or finished() or None, REACT, what,
                     interval=0.05)

        self.desktop.click(busy.box.cx, busy.box.cy)
        pill_back("the pill to go back after the cancel click")
        # A click that landed on Generate grows the pill into the face again within a few frames.
        time.sleep(1)
        restarted = self.busy_on_screen(self.generate_place)
        if restarted:
            self.desktop.click(busy.box.cx, busy.box.cy)
            pill_back("the pill to go back after the second cancel click")
        self.idle(REACT)
        cancelled = wait_for(lambda: "yes" if self.output_files() == files_before else "no" if finished() else None,
                             600, "the cancelled render's files to go, or the finished render's result file",
                             progress=self.output_sizes) == "yes"
        return cancelled and not restarted

    def generate_and_cancel(self, state, tries=3):
        """Clicks Generate where it shows, checks the window and the progress face in its place, and cancels
        the render from the face: no file is left. On two loaded cores the 30-minute render can end (in 25 to
        35 s) before the window, slow to read while the face moves, has been read: the result it leaves is
        kept, and the render is started again, up to tries times."""
        for attempt in range(1, tries + 1):
            files_before = self.output_files()
            started = time.monotonic()
            busy, window_problems, pill_problems = self.measure(state, busy=self.start_generating())
            # The window's size and place count in every try; the pill's only in a try whose render was still
            # running after it was measured (one that ended meanwhile may have been shrinking back).
            self.problems += window_problems
            if busy is None:
                raise StepFailed(f"{state}: the progress face is not on the screen to cancel with")
            # A click on a pill that has gone back to Generate would start another render. The pointer is over
            # the face before it is asked, so that the click follows the answer at once. A request the window
            # did not answer is asked again: only the name it answers says whether the render still runs.
            self.desktop.move(busy.box.cx, busy.box.cy)
            shown = wait_for(lambda: (current_name(busy.node),), REACT, "the progress face to say what it shows")[0]
            if shown == BUSY:
                if self.cancel_from_face(busy, files_before):
                    self.problems += pill_problems
                    return
                ended = f"the 30-minute render ended {time.monotonic() - started:.0f} s after the click, as the " \
                        "cancel click came"
            else:
                ended = f"the 30-minute render ended {time.monotonic() - started:.0f} s after the click, before " \
                        "it could be cancelled"
                self.idle(REACT)
                # The finished render's file is written out after the pill turns back; the next try's check that
                # its cancelled render left nothing counts from there.
                results = len([f for f in files_before if not os.path.basename(f).startswith(".")])
                wait_for(lambda: len(self.result_files()) > results and self.output_files() == self.result_files(),
                         600, "the finished render's result file", progress=self.output_sizes)
            dropped = " (what this try found wrong with the pill does not count)" if pill_problems else ""
            print(f"    {state}: {ended}{dropped}" + ("; once more" if attempt < tries else ""), flush=True)
        raise StepFailed(f"{state}: {ended}, {tries} times")

    def scroll_to(self, name, over):
        """Turns the wheel over the given point until the element is on screen, well clear of the window's
        bottom; fails when the page does not move it there."""
        window = self.desktop.geometry(self.ui.window)
        clear = Box(window.x, window.y, window.w, window.h - 120)
        for _ in range(30):
            if self.ui.visible(name, within=clear):
                return self.ui.visible(name, within=clear)[0]
            self.desktop.move(*over)
            self.desktop.xdotool("click", 5)
            time.sleep(0.2)
        raise StepFailed(f"the wheel did not bring {name!r} into view")

    def walk(self):
        self.begin()
        ui = self.ui
        column = self.mode_column()

        # A sound: the Dreamscape page shows its parameters under the mood preset chosen at start.
        self.recording = self.make_recording()
        self.open_recording()
        self.idle(REACT)
        self.fits("sound loaded with a mood preset")

        # The saved chain preset, from the Saved tab: its banner locks the parameters.
        ui.click_on("Saved", within=column)
        ui.click_on(PRESET, role="label", within=column, timeout=REACT)
        wait_for(lambda: [e for e in ui.elements() if e.name == LOCKED_NOTE], REACT, "the chain preset's banner")
        self.fits("chain preset applied")

        # Generate, clicked where it shows: the progress face takes its place, whole; clicked, it cancels.
        self.generate_and_cancel("generating")

        # Duration, reached with the wheel over the PARAMETERS card, down to half a minute; then a result.
        heading = ui.find("PARAMETERS", within=column)
        self.scroll_to("Duration", (heading.box.cx, heading.box.cy + 40))
        self.set_duration(0.5)
        self.fits("duration set after scrolling")
        self.generate_result(self.click_generate)
        wait_for(lambda: not self.results_empty(), REACT, "the result card")
        self.fits("a result")

        # The result removed: the notice row above the header takes 40 px more.
        # The notice is in the tree only once its strip opens; the state is judged once the strip is open
        # all the way, the header 40 px lower.
        loop = ui.find("Loop playback", within=self.source_column(), timeout=REACT)
        header = ui.find("NIMBRAL", timeout=REACT).box.y
        self.desktop.click(loop.box.x + loop.box.w + 8 + 20, loop.box.cy)
        ui.find("Result removed", timeout=REACT)
        wait_for(lambda: [e for e in ui.visible("NIMBRAL") if e.box.y == header + 40], REACT,
                 "the notice strip to open")
        self.fits("result removed notice")

        # The Custom page holds the chain the preset rendered, with its own Generate bar. Its Duration row,
        # reached with the wheel over the module cards, goes to 30 minutes: a render long enough to be seen.
        ui.focus()
        self.desktop.key("ctrl+2")
        ui.find("Copy Seed", within=column, timeout=REACT)
        self.idle(REACT)
        self.fits("custom page with the chain")
        label = self.scroll_to("Duration", (column.cx, column.y + 240))
        start = label.box.x + label.box.w + 8 + 10
        self.desktop.drag(start, label.box.cy, column.x + column.w + 40, label.box.cy)
        ui.find("30.0 min", role="label", within=column, timeout=REACT)
        self.fits("custom page duration set after scrolling")
        self.generate_and_cancel("custom page generating")


def main():
    binary, artefacts = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.path.exists(artefacts):
        shutil.rmtree(artefacts)
    os.makedirs(artefacts)
    failed = False
    began = time.monotonic()
    for number, screen in enumerate(SCREENS, 1):
        tell(f"{screen.title} ...", "SmallScreens")
        display = VirtualDisplay(screen.width, screen.height)
        desktop = Desktop(display, os.path.join(artefacts, f"screen{number}"))
        run = SmallScreen(binary, desktop.artefacts, desktop, screen)
        t0 = time.monotonic()
        error = None
        try:
            run.walk()
        except Exception as caught:
            error = run.failure(caught)
        finally:
            if run.program:
                run.program.kill()
            display.close()
        problems = run.problems + ([error] if error else [])
        failed = failed or bool(problems)
        status = "FAIL" if problems else "PASS"
        tell(f"[{status}] {screen.title} ({time.monotonic() - t0:.1f} s)", "SmallScreens")
        for problem in problems:
            print(f"    {problem}", flush=True)
    print(f"\nThe screens took {time.monotonic() - began:.0f} s; screenshots in {artefacts}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
