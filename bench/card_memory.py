"""The program's resident memory as result cards pile up in its list, measured from outside through the real
window: the sound loaded, then Ctrl+G again and again, each time waiting for the result's file and for the Generate
pill to come back. At each count asked for, the list is scrolled to its end and back with the wheel (so that the
cards drawn on the way count too), and the resident memory is read from /proc once it has settled, with its split
between the allocator's main heap, other anonymous memory (the heaps of other threads among it) and files.

    bash tests/e2e/run_in_session.sh ../../bench/card_memory.py build/app/nimbral OUT [--minutes 0.5] [--at 1,31,100]

--minutes 0.5 sets the Duration slider to its near end first; without it the default 3-minute Duration stays.
--remove removes each new card with its cross at once, which leaves the renders' own share. --attach runs a
command (a heap profiler, say: "heaptrack -p {pid} -o FILE") once the sound is loaded; --at-each runs one at
each count ({pid} and {count} replaced). OUT is made afresh and keeps the program's log and a screenshot at
each count."""
import argparse
import subprocess
import time

from window_bench import road_with_sound  # first: it puts the end-to-end road's modules on the path
from desktop import Box, StepFailed, wait_for
from road import REACT


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def mappings_mb(pid):
    """Resident memory by kind of mapping: the malloc heap, other anonymous memory, and files (shared libraries,
    fonts), in MB."""
    kinds = {"heap": 0, "anonymous": 0, "files": 0}
    kind = "anonymous"
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5 and ":" in fields[3]:
                name = fields[5] if len(fields) > 5 else ""
                kind = "heap" if name == "[heap]" else "files" if name.startswith("/") else "anonymous"
            elif fields[0] == "Rss:":
                kinds[kind] += int(fields[1]) / 1024
    return kinds


def settled_mb(pid, quiet=1.5, limit=30):
    """The resident memory once it has stopped moving by more than 1 MB for `quiet` seconds."""
    began = time.monotonic()
    last, since = resident_mb(pid), time.monotonic()
    while time.monotonic() - began < limit:
        time.sleep(0.25)
        now = resident_mb(pid)
        if abs(now - last) > 1:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
    return resident_mb(pid)


def scroll_end_and_back(road, place, notches=400):
    """Turns the wheel over the list down to its end and up to its start, a few notches at a time."""
    road.desktop.move(place.cx, place.cy)
    for button in (5, 4):
        left = notches
        while left > 0:
            road.desktop.xdotool("click", "--repeat", min(left, 20), "--delay", 15, button)
            left -= 20
            time.sleep(0.05)
        time.sleep(0.5)


def remove_card(road, column, tries=5):
    """Clicks the cross right of the only card's loop toggle. The removed-result notice that opens above the
    window's header moves everything down while it opens, so a click that came as it moved is made again."""
    for _ in range(tries):
        loop = road.ui.find("Loop playback", within=column, timeout=REACT)
        road.desktop.click(loop.box.x + loop.box.w + 8 + 20, loop.box.cy)
        try:
            wait_for(lambda: not road.ui.has("Loop playback", within=column), 10, "the card to go")
            return
        except StepFailed:
            continue
    raise StepFailed(f"the card stayed after {tries} clicks on its cross")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("out")
    parser.add_argument("--minutes", type=float, default=None)
    parser.add_argument("--at", default="1,31")
    parser.add_argument("--attach", default=None,
                        help="a command run with {pid} replaced once the sound is loaded, such as a heap profiler")
    parser.add_argument("--at-each", default=None,
                        help="a command run with {pid} and {count} replaced at each count, once memory has settled")
    parser.add_argument("--remove", action="store_true",
                        help="remove each new card with its cross at once: the renders' own share, with no cards kept")
    args = parser.parse_args()
    counts = sorted({int(c) for c in args.at.split(",")})
    road = road_with_sound(args.binary, args.out)
    try:
        pid = road.program.process.pid
        if args.minutes is not None:
            road.set_duration(args.minutes)
        pill = road.idle(REACT).box
        if args.attach:
            profiler = subprocess.Popen(args.attach.replace("{pid}", str(pid)), shell=True)
            time.sleep(15)
        loaded = settled_mb(pid)
        print(f"sound loaded: {loaded:.0f} MB", flush=True)
        # Where the cards will lie: the lower part of the left column, below the sound's card.
        column = road.source_column()
        place = Box(column.x + column.w // 2, column.y + column.h * 2 // 3, 10, 10)
        made = 0
        for count in counts:
            while made < count:
                before = set(road.wavs())
                road.ui.focus()
                road.desktop.key("ctrl+g")
                wait_for(lambda: set(road.wavs()) - before, 600, "the result file")
                wait_for(lambda: not road.busy_on_screen(pill), REACT, "the pill to come back", interval=0.1)
                made += 1
                if args.remove:
                    remove_card(road, column)
            time.sleep(1)
            scroll_end_and_back(road, place)
            mb = settled_mb(pid)
            road.ui.shot(f"cards-{count}")
            if args.at_each:
                subprocess.run(args.at_each.replace("{pid}", str(pid)).replace("{count}", str(count)), shell=True)
            kinds = ", ".join(f"{k} {v:.0f}" for k, v in mappings_mb(pid).items())
            print(f"{count} results: {mb:.0f} MB ({(mb - loaded) / count:.1f} MB a result over the loaded sound; "
                  f"{kinds})", flush=True)
    finally:
        road.close()


if __name__ == "__main__":
    main()
