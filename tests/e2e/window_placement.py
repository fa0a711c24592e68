#!/usr/bin/python3
"""The window's size and place kept from one start to the next under a window manager, as on a laptop: a
1366 x 768 screen, openbox framing the window and keeping a 36 px panel strip at the top out of the work area.

The program starts with a fresh home folder. Its window is made 1100 x 700 by dragging the grip at the bottom
right of its frame and moved by its title bar to the top of the work area, 120 px from the left; the close
button in its title bar quits it. Started again on the same home folder, the window must come back at that
size and place, and keep them. Then the judgement at the work area's edge, with the frame openbox really
draws: a saved window whose frame ends on the work area's last row comes back as it was, and one a row taller
opens at the default placement, the whole work area.

    window_placement.py PROGRAM ARTEFACT_FOLDER

Run it inside its own D-Bus session: tests/e2e/run_window_placement.sh. Prints the window's size and place at
each start and PASS or FAIL per case; the exit status is 1 when any failed."""

import json
import os
import re
import shutil
import subprocess
import sys
import time

from desktop import Box, Desktop, StepFailed, VirtualDisplay, WindowManager, wait_for
from road import REACT, Road, check, tell

SCREEN = (1366, 768)
PANEL = 36
CHOSEN_SIZE = (1100, 700)
CHOSEN_PLACE = (120, PANEL)


def inside(box, area):
    return box.x >= area.x and box.y >= area.y and box.x + box.w <= area.x + area.w and box.y + box.h <= area.y + area.h


class Placement(Road):
    """The program's starts on one home folder under the window manager."""

    def __init__(self, binary, artefacts, desktop):
        super().__init__(binary, artefacts, desktop)
        self.settings_path = os.path.join(self.data, "app-settings.json")

    def placement(self):
        """(x, y, width, height) as the settings keep it: the place of the window with its frame, the size
        without it."""
        inner = self.desktop.geometry(self.ui.window)
        outer = self.desktop.outer_geometry(self.ui.window)
        return outer.x, outer.y, inner.w, inner.h

    def describe(self):
        outer = self.desktop.outer_geometry(self.ui.window)
        x, y, w, h = self.placement()
        return f"window {w}x{h}, its frame {outer.w}x{outer.h} at ({x},{y})"

    def settled(self):
        """Waits until the program is up (its intro gone) and its window keeps one size and place for a second."""
        self.ui.attach()
        self.ui.gone("From song to soundscape", timeout=REACT)

        def still():
            first = self.placement()
            time.sleep(1.0)
            return first if self.placement() == first and self.desktop.frame_extents(self.ui.window) else None
        return wait_for(still, REACT, "the window's size and place to settle")

    def begin(self, name):
        self.start()
        placement = self.settled()
        self.ui.frame = self.desktop.geometry(self.ui.window)
        print(f"    {name}: {self.describe()}", flush=True)
        self.desktop.screenshot(name.replace(" ", "-"), Box(0, 0, *SCREEN))
        check(inside(self.desktop.outer_geometry(self.ui.window), self.desktop.work_area()),
              f"{name}: the window with its frame is not inside the work area {self.desktop.work_area()}")
        return placement

    # --- what a person does with the window's frame ----------------------------------------------------
    def resize_to(self, width, height):
        """Drags the grip at the right end of the frame's bottom handle (the strip below the window)."""
        inner = self.desktop.geometry(self.ui.window)
        bottom = self.desktop.frame_extents(self.ui.window)[3]
        check(bottom >= 3, f"the frame has no handle below the window to drag (its bottom is {bottom} px)")
        x, y = inner.x + inner.w - 5, inner.y + inner.h + bottom // 2
        self.desktop.drag(x, y, x + width - inner.w, y + height - inner.h)
        wait_for(lambda: self.placement()[2:] == (width, height), REACT, f"the window to become {width}x{height}")

    def move_to(self, x, y):
        """Drags the title bar so that the frame's top left corner comes to (x, y)."""
        inner = self.desktop.geometry(self.ui.window)
        outer = self.desktop.outer_geometry(self.ui.window)
        top = self.desktop.frame_extents(self.ui.window)[2]
        grab_x, grab_y = inner.x + inner.w // 2, outer.y + top // 2
        self.desktop.drag(grab_x, grab_y, grab_x + x - outer.x, grab_y + y - outer.y)
        wait_for(lambda: self.placement()[:2] == (x, y), REACT, f"the window's frame to come to ({x},{y})")

    def close_button(self):
        """The middle of the close button: the rightmost of the square buttons in the frame's title bar."""
        env = self.desktop.env
        window = self.ui.window
        while True:
            out = subprocess.run(["xwininfo", "-tree", "-id", str(window)], env=env, capture_output=True,
                                 text=True, check=True).stdout
            root = re.search(r"Root window id: (0x[0-9a-f]+)", out).group(1)
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1)
            if parent == root:
                break
            window = int(parent, 16)
        inner = self.desktop.geometry(self.ui.window)
        outer = self.desktop.outer_geometry(self.ui.window)
        squares = []
        for w, h, x, y in re.findall(r"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)", out):
            w, h, x, y = int(w), int(h), int(x), int(y)
            if w == h and 8 <= w <= 40 and y >= outer.y and y + h <= inner.y:
                squares.append(Box(x, y, w, h))
        check(squares, "no buttons found in the window's title bar")
        return max(squares, key=lambda b: b.x)

    def quit_by_close_button(self):
        """Clicks the close button in the title bar and waits for the program to end with status 0."""
        button = self.close_button()
        self.desktop.click(button.cx, button.cy)
        try:
            status = self.program.process.wait(REACT)
        except subprocess.TimeoutExpired:
            raise StepFailed("the program did not exit when its close button was clicked")
        check(status == 0, f"the program ended with status {status} when its close button was clicked")

    def saved(self):
        with open(self.settings_path) as f:
            settings = json.load(f)
        return tuple(settings.get(key) for key in ("windowX", "windowY", "windowWidth", "windowHeight"))

    def save_placement(self, placement):
        with open(self.settings_path) as f:
            settings = json.load(f)
        settings.update(zip(("windowX", "windowY", "windowWidth", "windowHeight"), placement))
        with open(self.settings_path, "w") as f:
            json.dump(settings, f, indent=2, sort_keys=True)


def case_chosen_size_and_place(run):
    first = run.begin("first start")
    area = run.desktop.work_area()
    print(f"    the work area: {area.w}x{area.h} at ({area.x},{area.y}); the frame adds "
          f"{run.desktop.frame_extents(run.ui.window)} (left, right, top, bottom)", flush=True)
    run.resize_to(*CHOSEN_SIZE)
    run.move_to(*CHOSEN_PLACE)
    chosen = run.placement()
    print(f"    chosen: {run.describe()}", flush=True)
    run.desktop.screenshot("chosen", Box(0, 0, *SCREEN))
    check(chosen == CHOSEN_PLACE + CHOSEN_SIZE, f"the window is at {chosen} after the drags")
    check(first != chosen, "the first start already had the chosen size and place")
    run.quit_by_close_button()
    check(run.saved() == chosen, f"the settings keep {run.saved()} for the window at {chosen}")

    again = run.begin("restart")
    check(again == chosen, f"the window came back at {again[2]}x{again[3]} at ({again[0]},{again[1]}), not at "
                           f"{chosen[2]}x{chosen[3]} at ({chosen[0]},{chosen[1]}) where it was closed")
    run.quit_by_close_button()
    check(run.saved() == chosen, f"the settings keep {run.saved()} after the restart, not {chosen}")


def case_the_work_area_edge(run):
    """The first start finds the frame; then two saved placements judged against it."""
    run.begin("first start")
    _, _, top, bottom = run.desktop.frame_extents(run.ui.window)
    area = run.desktop.work_area()
    run.quit_by_close_button()
    width = CHOSEN_SIZE[0]
    # The frame's last row on the work area's last row.
    fits = (CHOSEN_PLACE[0], area.y, width, area.h - top - bottom)
    run.save_placement(fits)
    placed = run.begin("frame on the last row")
    check(placed == fits, f"a window whose frame ends on the work area's last row came back at {placed}, not {fits}")
    run.quit_by_close_button()
    taller = fits[:3] + (fits[3] + 1,)
    run.save_placement(taller)
    placed = run.begin("frame a row past the work area")
    outer = run.desktop.outer_geometry(run.ui.window)
    check(placed != taller, f"a window whose frame reaches a row past the work area came back as it was: {placed}")
    check((outer.x, outer.y, outer.w, outer.h) == (area.x, area.y, area.w, area.h),
          f"the default placement's frame is {outer}, not the whole work area {area}")
    run.quit_by_close_button()


CASES = [
    ("a size and place chosen with the mouse, quit, restart: the same size and place", case_chosen_size_and_place),
    ("a saved window judged with the frame the window manager draws, at the work area's edge",
     case_the_work_area_edge),
]


def main():
    binary, artefacts = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.path.exists(artefacts):
        shutil.rmtree(artefacts)
    os.makedirs(artefacts)
    display = VirtualDisplay(*SCREEN)
    failed = False
    began = time.monotonic()
    try:
        manager = WindowManager(display, os.path.join(artefacts, "openbox"), PANEL)
        try:
            for number, (title, case) in enumerate(CASES, 1):
                tell(f"{title} ...", "WindowPlacementKept")
                run = Placement(binary, os.path.join(artefacts, f"case{number}"), Desktop(display, os.path.join(
                    artefacts, f"case{number}")))
                t0 = time.monotonic()
                try:
                    case(run)
                    tell(f"[PASS] {title} ({time.monotonic() - t0:.1f} s)", "WindowPlacementKept")
                except Exception as error:
                    failed = True
                    tell(f"[FAIL] {title}: {run.failure(error)}", "WindowPlacementKept")
                finally:
                    if run.program:
                        run.program.kill()
        finally:
            manager.close()
    finally:
        display.close()
    print(f"\nThe cases took {time.monotonic() - began:.0f} s; screenshots in {artefacts}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
