"""The window while a render runs, measured from outside through the real program: how soon the progress face
shows after the Generate click, how often the window paints the moving face while a 30-minute render runs, how soon
a cancel click brings Generate back (three times), and how long a half-minute render then takes to its file.
Run it pinned to the cores to measure on (the program inherits the pinning), in a session of its own:

    taskset -c 0,1 bash tests/e2e/run_in_session.sh ../../bench/window_during_render.py build/app/nimbral OUT

OUT is made afresh and keeps the program's log and the recording it loads."""
import sys
import time

from window_bench import road_with_sound  # first: it puts the end-to-end road's modules on the path
from desktop import Box, wait_for
from road import REACT

CYCLES = 3


def until(condition, limit, interval=0.02):
    """Seconds until condition() holds, polled every interval; None past the limit."""
    began = time.monotonic()
    while time.monotonic() - began < limit:
        if condition():
            return time.monotonic() - began
        time.sleep(interval)
    return None


def frames_shown(road, box, seconds):
    """How many different pictures of the box the screen showed per second, looked at every 10 ms: the rate
    at which the window paints its moving progress face."""
    changes = 0
    last = road.desktop.grab(box)
    began = time.monotonic()
    while time.monotonic() - began < seconds:
        time.sleep(0.01)
        now = road.desktop.grab(box)
        changes += now != last
        last = now
    return changes / seconds


def main():
    road = road_with_sound(sys.argv[1], sys.argv[2])
    try:
        ui = road.ui
        column = road.mode_column()
        ui.click_on("Presets", within=column)
        time.sleep(1)
        road.set_duration(30)
        faces, fps, backs = [], [], []
        for _ in range(CYCLES):
            pill = road.idle(REACT)
            road.desktop.click(pill.box.cx, pill.box.cy)
            faces.append(until(lambda: road.busy_on_screen(pill.box), 60))
            fps.append(frames_shown(road, Box(column.x, pill.box.y - 61, column.w, 90), 2))
            if not road.busy_on_screen(pill.box):
                raise RuntimeError("the 30-minute render ended before the cancel")
            road.desktop.click(pill.box.cx, pill.box.cy)
            backs.append(until(lambda: not road.busy_on_screen(pill.box), 120))
            time.sleep(1)

        road.set_duration(0.5)
        pill = road.idle(REACT)
        before = set(road.wavs())
        t0 = time.monotonic()
        road.desktop.click(pill.box.cx, pill.box.cy)
        wait_for(lambda: set(road.wavs()) - before, 900, "the half-minute render's file")
        render = time.monotonic() - t0

        print("progress face after the Generate click: " + ", ".join(f"{t:.2f}" for t in faces) + " s")
        print("face's pictures per second while the render runs: " + ", ".join(f"{f:.0f}" for f in fps))
        print("Generate back after the cancel click: " + ", ".join(f"{t:.2f}" for t in backs) + " s")
        print(f"half-minute render after the cancel, click to file: {render:.1f} s")
    finally:
        road.close()


if __name__ == "__main__":
    main()
