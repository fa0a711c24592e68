#!/usr/bin/python3
"""A person's road through the real program, from start to restart, driven only by X input on a virtual
display and checked from outside: what the window shows (its accessibility tree and screenshots) and the
files the program writes.

    road.py PROGRAM ARTEFACT_FOLDER

Run it inside its own D-Bus session (the accessibility bus is started on it): tests/e2e/run_road.sh.
Each step prints PASS or FAIL; the steps after a failed one are not run, and the exit status is then 1."""

import array
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

from desktop import Box, Desktop, Program, StepFailed, VirtualDisplay, current_name, wait_for
import measure

GENERATE = "Generate"
# The Generate pill's height, idle and while a render runs.
IDLE_PILL, BUSY_PILL = 52, 80
# How long the window may take to answer an input. Generous: a loaded machine with a software renderer
# can take seconds per frame; a test that waits on conditions loses nothing by it when the machine is quick.
REACT = 60
TIME = re.compile(r"^\d+:\d\d$")
PERCENT = re.compile(r"^\d+%$")
# The names on the module cards the Custom step builds its chain from.
MODULES = ("Dreamtime", "Reverb")
# The Dreamtime card's Stretch Factor at the left end of its slider.
STRETCH_FACTOR_MINIMUM = "12x"
# What the update banner ("Version … available" besides) and the removed-result strip say.
CLOSED_NOTICES = ("Download", "Result removed", "Undo")


def clock(seconds):
    """Seconds as a result card shows them (m:ss); "no time" for a card whose time could not be read."""
    return "no time" if seconds is None else f"{seconds // 60}:{seconds % 60:02d}"


def check(condition, message):
    if not condition:
        raise StepFailed(message)


class Road:
    def __init__(self, binary, artefacts, desktop=None):
        """A fresh home for the program under artefacts; on a virtual display of its own unless a desktop
        is given, which the caller then closes."""
        self.binary = binary
        self.artefacts = artefacts
        self.home = os.path.join(artefacts, "home")
        self.data = os.path.join(self.home, ".local", "share", "Nimbral")
        self.output = os.path.join(self.data, "Output")
        self.sounds = os.path.join(artefacts, "sounds")
        self.exports = os.path.join(artefacts, "exports")
        for folder in (self.home, self.sounds, self.exports):
            os.makedirs(folder)
        if desktop is None:
            desktop = Desktop(VirtualDisplay(), artefacts)
        self.display = desktop.display
        self.desktop = desktop
        self.program = None
        self.results = []
        # The result players as last read (result_players), whose labels elapsed_seconds reads.
        self.known_players = []
        # The percentage label of the running render's busy face, once found (render_percent).
        self.percent_label = None

    # --- the program -----------------------------------------------------------------------------
    def start(self):
        self.program = Program(self.desktop, self.binary, self.home, os.path.join(self.artefacts, "program.log"))
        return self.program

    def close(self):
        if self.program:
            self.program.kill()
        self.display.close()

    @property
    def ui(self):
        return self.program

    def failure(self, error):
        """What went wrong in a step, in a line (a traceback for what no step expected), with a screenshot of
        the window as it was left."""
        try:
            if self.program and self.program.running:
                self.ui.shot("failure")
        except Exception:
            pass
        return str(error) if isinstance(error, StepFailed) else traceback.format_exc()

    def output_files(self):
        """Every file in the output folder, the hidden part files of a render in progress included."""
        return sorted(p for p in glob.glob(os.path.join(self.output, "*")) + glob.glob(os.path.join(self.output, ".*"))
                      if os.path.isfile(p))

    def result_files(self):
        return sorted(p for p in glob.glob(os.path.join(self.output, "*")) if os.path.isfile(p)
                      and not os.path.basename(p).startswith("."))

    def make_recording(self):
        """A short real recording: a four-second plucked chord, stereo 44.1 kHz WAV."""
        path = os.path.join(self.sounds, "chord.wav")
        subprocess.run(["sox", "-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "4",
                        "pluck", "C3", "pluck", "E3", "pluck", "G3", "pluck", "C4", "remix", "1,3", "2,4",
                        "fade", "0", "4", "1", "norm", "-3"], check=True, capture_output=True)
        return path

    # --- the window's parts ----------------------------------------------------------------------
    def mode_column(self):
        f = self.ui.frame
        return Box(f.x + f.w // 2, f.y, f.w - f.w // 2, f.h)

    def source_column(self):
        f = self.ui.frame
        return Box(f.x, f.y, f.w // 2, f.h)

    def pill_rows(self, label, height, limit=None):
        """The rows the Generate pill covers on the screen, found on its pixels: the bright run, in a column
        inside the pill left of its label, that holds the label's middle row; limit is the screen's last row where
        the window may reach past it."""
        window = self.desktop.geometry(self.ui.window)
        x = self.mode_column().x + 16 + 30
        top = max(window.y, label.cy - height)
        bottom = min(window.y + window.h, label.cy + height, window.y + window.h if limit is None else limit)
        pixels = self.desktop.grab(Box(x, top, 1, bottom - top))
        bright = [max(pixels[3 * i:3 * i + 3]) > 90 for i in range(bottom - top)]
        middle = label.cy - top
        if not 0 <= middle < len(bright) or not bright[middle]:
            return None
        first = middle
        while first > 0 and bright[first - 1]:
            first -= 1
        last = middle
        while last + 1 < len(bright) and bright[last + 1]:
            last += 1
        return top + first, top + last + 1

    def busy_on_screen(self, idle_label):
        """Whether the pill around the idle Generate label's place has grown into the progress face, seen on the
        screen's pixels: quicker than the accessibility tree while the face moves."""
        label = Box(idle_label.x, idle_label.y - 14, idle_label.w, idle_label.h)
        rows = self.pill_rows(label, BUSY_PILL)
        return bool(rows) and rows[1] - rows[0] >= BUSY_PILL - 4

    def idle(self, timeout):
        return self.ui.find(GENERATE, within=self.mode_column(), timeout=timeout)

    def results_empty(self):
        """Whether the left column still says there are no results."""
        return self.ui.has(lambda n: n in ("ResultsEmptyState", "No Results Yet"), within=self.source_column())

    def settings_open(self):
        return self.ui.has(lambda n: n in ("Transform sound into dreams", "Export Format"))

    def slider_of(self, row_label, heading="PARAMETERS"):
        """The slider under a parameter row: the row spans the heading's width; its slider is 34 px below
        the row's top, 22 px tall (the row's label fills the row's 26 px top line)."""
        label = self.ui.find(row_label, within=self.mode_column())
        head = self.ui.find(heading, within=self.mode_column())
        return Box(head.box.x, label.box.y + 34, head.box.w, 22)

    def row_value(self, row_label):
        """The value text on the row's top line, right of its name."""
        label = self.ui.find(row_label, within=self.mode_column())
        column = self.mode_column()
        texts = [e for e in self.ui.visible(within=column)
                 if e.role == "label" and abs(e.box.cy - label.box.cy) <= 3 and e.box.x > label.box.x + label.box.w]
        return texts[0].name if texts else None

    def wait_for_file_dialog(self, before):
        def new_window():
            for w in self.desktop.windows("."):
                if w not in before and w != self.ui.window:
                    g = self.desktop.geometry(w)
                    if g.w > 100 and g.h > 100:
                        return w
            return None
        return wait_for(new_window, REACT, "a file dialog window")

    def choose_in_file_dialog(self, opener, path, shot_name):
        """Opens a file dialog with the opener, types the path into its file name field, accepts it, and
        gives the main window its focus back as a window manager would."""
        before = set(self.desktop.windows("."))
        opener()
        dialog = self.wait_for_file_dialog(before)
        self.desktop.activate(dialog)
        time.sleep(0.3)  # the dialog's own focus settles on its file name field after it is mapped
        self.desktop.screenshot(shot_name, self.desktop.geometry(dialog))
        self.desktop.key("ctrl+a")
        self.desktop.type(path)
        self.desktop.key("Return")
        wait_for(lambda: dialog not in self.desktop.windows("."), REACT, "the file dialog to close")
        self.ui.focus()

    # --- the steps -------------------------------------------------------------------------------
    def intro_on_screen(self):
        """Whether the intro covers the window: its backdrop drawn over the header, where the violet mode
        switch is hidden under it."""
        f = self.ui.frame
        header = self.desktop.grab(Box(f.cx - 150, f.y + 40, 300, 56))
        drawn = sum(header) / len(header) > 6
        violet = sum(1 for i in range(0, len(header), 3)
                     if header[i] > 80 and header[i + 2] > 160 and header[i + 1] < 120)
        return drawn and violet < 20

    def step_start(self):
        self.start()
        # The intro covers the window from its first frames, then fades to the import prompt. Its clock starts with
        # the first frame, which two loaded cores can hold back for more than 20 s after the window is mapped.
        deadline = time.monotonic() + REACT
        saw_intro = False
        while time.monotonic() < deadline and not saw_intro:
            saw_intro = self.intro_on_screen()
        check(saw_intro, "the intro never showed")
        self.ui.shot("start-intro")
        self.ui.attach()
        self.ui.gone("From song to soundscape", timeout=REACT)
        wait_for(lambda: not self.intro_on_screen(), REACT, "the intro to end")
        self.ui.find("Import an audio file", within=self.mode_column())
        self.ui.find("Import Audio", within=self.mode_column())
        # The closed notice strips and the toast draw nothing, and a screen reader finds nothing of them.
        read = [e.name for e in self.ui.visible(lambda n: n in CLOSED_NOTICES or n.startswith("Version "))]
        check(not read, f"closed notices are read out: {read}")
        self.ui.shot("start-import-prompt")

    def open_recording(self):
        self.choose_in_file_dialog(lambda: self.desktop.key("ctrl+o"), self.recording, "open-dialog")

    def step_open_sound(self):
        self.recording = self.make_recording()
        self.open_recording()
        # Loaded: the Dreamscape page turns from the import prompt to its parameters.
        self.ui.find("PARAMETERS", within=self.mode_column(), timeout=60)
        check(not self.ui.has("Import an audio file"), "the import prompt stayed after the sound was loaded")
        self.ui.shot("sound-loaded")

    def step_dreamscape(self):
        ui = self.ui
        column = self.mode_column()
        # The first mood preset card of the Presets tab.
        ui.click_on("Presets", within=column)

        def cards():
            # The labels between the tabs and the parameters' heading, from one reading of the window.
            found = ui.elements()
            tab = ui.visible("Presets", within=column, elements=found)
            heading = ui.visible("PARAMETERS", within=column, elements=found)
            return tab and heading and [e for e in ui.visible(within=column, elements=found) if e.role == "label"
                                        and tab[0].box.y + 30 < e.box.y < heading[0].box.y - 40 and e.name]
        cards = wait_for(cards, REACT, "the preset cards")
        first = min(cards, key=lambda e: (e.box.y, e.box.x))
        self.desktop.click(first.box.cx, first.box.cy)
        self.preset_name = first.name
        ui.shot("dreamscape-preset-chosen")

        self.set_duration(30)
        files_before = self.output_files()

        # Generate, watch the progress face move, cancel. The face is found and watched on the screen's pixels:
        # while it moves, the window answers the accessibility bus only between frames, and on two loaded cores
        # the few requests that find it took longer than the whole 30-minute render (45 s). SmallScreens reads
        # the face through the accessibility tree. The cancel goes to the place the Generate click went, where
        # the pointer still is: the whole pill takes the click.
        pill = self.idle(REACT)
        self.desktop.click(pill.box.cx, pill.box.cy)
        wait_for(lambda: self.busy_on_screen(pill.box), REACT, "the pill to grow into the progress face",
                 interval=0.05)
        # The face's label sits about 31 px above the idle label's place; the box takes the face around it.
        face = Box(column.x, pill.box.y - 61, column.w, 90)
        before = self.desktop.grab(face)
        wait_for(lambda: self.desktop.grab(face) != before or None, 60, "the progress face to change on screen")
        # A click on a pill that has gone back to Generate would start another render.
        check(self.busy_on_screen(pill.box), "the 30-minute render ended before it could be cancelled")
        self.desktop.click(pill.box.cx, pill.box.cy)
        ui.shot("dreamscape-cancelling")
        self.idle(60)
        ui.shot("dreamscape-cancelled")
        try:
            wait_for(lambda: self.output_files() == files_before, REACT, "the cancelled render's files to go")
        except StepFailed:
            raise StepFailed(f"files left after the cancel: {sorted(set(self.output_files()) - set(files_before))}")
        check(self.results_empty(), "a result appeared after the cancel")
        self.finish_dreamscape()

    def finish_dreamscape(self):
        ui = self.ui
        column = self.mode_column()

        # Duration back to its near end (half a minute), generate to the end.
        self.set_duration(0.5)
        pill = self.idle(REACT)
        wav = self.generate_result(lambda: self.desktop.click(pill.box.cx, pill.box.cy))
        check(len(self.wavs()) == 1, f"expected one result file, found {self.wavs()}")
        self.results.append(wav)
        wait_for(lambda: not self.results_empty(), REACT, "the result card")
        ui.shot("dreamscape-result")
        self.check_result_audio(wav, 30.0)

    def set_duration(self, minutes):
        """Drags the Duration slider past one of its ends: 30 minutes at the right, half a minute at the left."""
        slider = self.slider_of("Duration")
        if minutes >= 30:
            self.desktop.drag(slider.x + slider.w - 8, slider.cy, slider.x + slider.w + 60, slider.cy)
        else:
            self.desktop.drag(slider.x + 8, slider.cy, slider.x - 60, slider.cy)
        shown = f"{minutes:.1f} min"
        wait_for(lambda: self.row_value("Duration") == shown, REACT, f"Duration to read {shown}",
                 shows=lambda: self.row_value("Duration"))

    def wavs(self):
        return [p for p in self.result_files() if p.endswith(".wav")]

    def generate_result(self, trigger):
        """Starts a generation and waits for its result file and the idle Generate pill. A short render on a
        quick machine can end before its progress face is looked for, so the file is what counts; a render
        that a loaded machine slows down is waited on while the percentage its face shows moves."""
        before = set(self.wavs())
        self.percent_label = None
        trigger()
        # A render beside programs that take every core can take minutes.
        new = wait_for(lambda: sorted(set(self.wavs()) - before), 600, "the result file",
                       progress=self.render_percent)
        check(len(new) == 1, f"one generation wrote {new}")
        self.idle(REACT)
        return new[0]

    def render_percent(self):
        """The percentage the busy face shows right of its "Generating…" label, None while there is none. Read
        from that label alone once it is found: reading the whole window while a render runs is slow."""
        label = self.percent_label
        if label is not None:
            text = current_name(label)
            if PERCENT.match(text):
                return text
        found = self.ui.elements()
        busy = self.ui.visible("Generating…", within=self.mode_column(), elements=found)
        percents = [e for e in self.ui.visible(lambda n: bool(PERCENT.match(n)), role="label", within=self.mode_column(),
                                               elements=found)
                    if busy and abs(e.box.cy - busy[0].box.cy) <= 20]
        self.percent_label = percents[0].node if percents else None
        return percents[0].name if percents else None

    def check_result_audio(self, path, seconds):
        info = measure.probe(path)
        check(info["format"] == "wav" and info["channels"] == 2,
              f"the result is {info['format']} with {info['channels']} channels, not a stereo WAV")
        length = measure.decoded_seconds(path)
        check(abs(length - seconds) <= 0.5, f"the result lasts {length:.2f} s, not {seconds} s")
        levels = [measure.channel_loudness(path, c) for c in (0, 1)]
        print(f"    result {os.path.basename(path)}: {length:.2f} s, "
              f"channels {levels[0][0]:.2f} / {levels[1][0]:.2f} LUFS, true peaks {levels[0][1]:.2f} / "
              f"{levels[1][1]:.2f} dBTP")
        louder = max(l for l, _ in levels)
        check(abs(louder + 16) <= 1, f"the louder channel measures {louder:.2f} LUFS, not -16 ±1")
        peak = max(p for _, p in levels)
        check(peak <= -1 + 0.1, f"the true peak measures {peak:.2f} dBTP, above -1")

    # --- results: play, seek, stop, layers --------------------------------------------------------
    def result_players(self):
        """Each result card's player row, newest first: its elapsed-time text (m:ss) with the label that shows
        it, the total time on the same line, the play button left of the elapsed time, the waveform between the
        two times. Read from one reading of the window."""
        column = self.source_column()
        found = self.ui.elements()
        # Below the results' header (where the Layer Mode toggle sits): the source's own player is above it.
        header = self.ui.visible(lambda n: n.startswith("Layer Mode"), within=column, elements=found)
        top = header[0].box.y + header[0].box.h if header else column.y
        times = [e for e in self.ui.visible(within=column, elements=found) if e.role == "label" and TIME.match(e.name)
                 and e.box.y >= top]
        rows = {}
        for e in times:
            rows.setdefault(round(e.box.cy / 4), []).append(e)
        players = []
        for line in sorted(rows.values(), key=lambda r: r[0].box.cy):
            if len(line) < 2:
                continue
            elapsed, total = sorted(line, key=lambda e: e.box.x)[:2]
            players.append({
                "elapsed": elapsed.name, "total": total.name, "label": elapsed.node,
                "play": (elapsed.box.x - 8 - 22, elapsed.box.cy),
                "wave": Box(elapsed.box.x + elapsed.box.w + 8, elapsed.box.y,
                            total.box.x - 8 - (elapsed.box.x + elapsed.box.w + 8), elapsed.box.h),
            })
        self.known_players = players
        return players

    def players(self, count):
        return wait_for(lambda: (lambda p: p if len(p) >= count else None)(self.result_players()), REACT,
                        f"{count} result players")

    def elapsed_seconds(self, index):
        """The elapsed time a result card shows, in seconds. Read from the card's elapsed-time label alone, as
        a screen reader reads a label it has found: one request, where reading the whole window while a result
        plays takes hundreds on a loaded machine. The cards are read again when the label is gone."""
        for fresh in (False, True):
            players = self.result_players() if fresh else self.known_players
            if index >= len(players):
                continue
            text = current_name(players[index]["label"])
            if TIME.match(text):
                minutes, seconds = text.split(":")
                return int(minutes) * 60 + int(seconds)
        return None

    def sound_written(self):
        """How many samples of sound, not silence, the disk driver's file holds (32-bit floats). Its size says
        little of what played: every loaded player keeps a device running that writes silence while nothing
        plays, and a device opened writes the file again from its start (on a loaded machine one opened as
        the result began to play left the file smaller after the play than before it)."""
        path = os.path.join(self.artefacts, "audio-out.raw")
        if not os.path.exists(path):
            return 0
        with open(path, "rb") as f:
            data = f.read()
        samples = array.array("f", data[:len(data) // 4 * 4])
        return len(samples) - samples.count(0.0)

    def step_play(self):
        ui = self.ui
        player = self.players(1)[0]
        check(player["total"] == "0:30", f"the result card says it lasts {player['total']}")
        heard = self.sound_written()
        # Reading the accessibility tree can take seconds while the machine is busy, so nothing below times
        # itself by it: the positions are taken first, and the seek is followed at once by the stop, so the
        # time at which the card stands still shows where the seek went.
        play, wave = player["play"], player["wave"]
        self.desktop.click(*play)
        running = wait_for(lambda: (lambda e: e if e and e >= 1 else None)(self.elapsed_seconds(0)), REACT,
                           "the elapsed time to run", shows=lambda: clock(self.elapsed_seconds(0)))
        # Seek well away from where the playback has got to, then stop (the play button pauses).
        fraction = 0.8 if running < 15 else 0.2
        self.desktop.click(wave.x + round(wave.w * fraction), wave.cy)
        self.desktop.click(*play)
        check(self.sound_written() > heard, "nothing reached the audio device while the result played")
        last = []

        def still():
            first = self.elapsed_seconds(0)
            time.sleep(2)
            second = self.elapsed_seconds(0)
            last[:] = [first, second]
            return first if first is not None and first == second else None
        stopped_at = wait_for(still, REACT, "the time to stand still after a stop",
                              shows=lambda: " and 2 s later ".join(map(clock, last)) or "nothing read")
        # The stop follows the seek at once, but on a loaded machine the window may take seconds to handle it:
        # a card that stands still in the seconds after the seek's place shows that the seek went there.
        target = 30 * fraction
        check(target - 2 <= stopped_at <= target + 6,
              f"the card stopped at {stopped_at} s after a seek to {target:.0f} s (it had played {running} s)")
        ui.shot("play-stopped")

    def step_layers(self):
        ui = self.ui
        self.players(1)
        # A second result to play alongside the first.
        ui.focus()
        self.results.append(self.generate_result(lambda: self.desktop.key("ctrl+g")))
        players = self.players(2)
        ui.click_on(lambda n: n.startswith("Layer Mode"), within=self.source_column())
        ui.find("Layer Mode ON", within=self.source_column(), timeout=REACT)
        self.desktop.click(*players[0]["play"])
        wait_for(lambda: (self.elapsed_seconds(0) or 0) >= 1, REACT, "the first result to play")
        # Read the rows again, waiting for both: a busy accessibility tree can miss a row for a moment.
        self.desktop.click(*self.players(2)[1]["play"])
        wait_for(lambda: (self.elapsed_seconds(1) or 0) >= 1, REACT, "the second result to play")
        # The first plays on beside the second: its time moves. (A 30-second result loops, so one reading may
        # find it at 0:00, and on a busy machine one reading of the tree can take several seconds.)
        def first_moves():
            before = self.elapsed_seconds(0)
            time.sleep(1.5)
            return before is not None and before != self.elapsed_seconds(0)
        wait_for(first_moves, REACT, "the first result to keep playing with the second")
        ui.find("2 layers", within=self.source_column(), timeout=REACT)
        heard = self.sound_written()
        wait_for(lambda: self.sound_written() > heard, REACT, "the two layers to reach the audio device")
        ui.shot("layers-playing")
        ui.click_on("Stop all", within=self.source_column())
        ui.gone("2 layers", within=self.source_column(), timeout=REACT)
        # Both times stand still (a stop may still be settling the cards when the first reading is taken).
        def both_still():
            first = (self.elapsed_seconds(0), self.elapsed_seconds(1))
            time.sleep(1.5)
            return first == (self.elapsed_seconds(0), self.elapsed_seconds(1))
        wait_for(both_still, REACT, "both results to stand still after Stop all (one kept playing)")
        ui.click_on("Layer Mode ON", within=self.source_column())
        ui.find("Layer Mode OFF", within=self.source_column(), timeout=REACT)
        ui.shot("layers-stopped")

    # --- export -----------------------------------------------------------------------------------
    def open_settings(self):
        self.ui.click_on("Settings", role="push button")
        wait_for(self.settings_open, REACT, "Settings to open")

    def close_settings(self):
        self.desktop.key("Escape")
        wait_for(lambda: not self.settings_open(), REACT, "Settings to close")

    def export_format(self):
        """The Export Format row of the open Settings page and the value it shows."""
        ui = self.ui
        row = ui.find("Export Format")
        found = [e.name for e in ui.visible() if e.role == "label" and abs(e.box.cy - row.box.cy) <= 4
                 and e.box.x > row.box.x and e.name != "Export Format"]
        return row, (found[0] if found else None)

    def choose_export_format(self, shown):
        self.open_settings()
        row, current = wait_for(lambda: (lambda r: r if r[1] else None)(self.export_format()), REACT,
                                "the export format's value")
        for _ in range(4):
            if current == shown:
                break
            self.desktop.click(row.box.cx, row.box.cy)
            previous = current
            current = wait_for(lambda: (lambda v: v if v and v != previous else None)(self.export_format()[1]),
                               REACT, f"the export format to move on from {previous}")
        check(current == shown, f"the export format never read {shown}")
        self.ui.shot(f"settings-{shown.split()[0].lower()}")
        self.close_settings()

    def export_written(self, name):
        """The sizes of the export's files: the pending file it streams into beside its name, then the file."""
        sizes = []
        for path in glob.glob(os.path.join(self.exports, f".{name}.*.part")) + [os.path.join(self.exports, name)]:
            try:
                sizes.append(os.path.getsize(path))
            except OSError:
                pass  # not there yet, or renamed into place meanwhile
        return sizes

    def export_result(self, opener, name):
        path = os.path.join(self.exports, name)
        self.choose_in_file_dialog(opener, path, f"save-dialog-{name}")
        # An encoder starved by a loaded machine can take minutes: the export is waited on while its file grows.
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 600, f"{name} to be written",
                 progress=lambda: self.export_written(name))
        wait_for(lambda: not self.ui.has("Saving…"), 600, "the saving mark to go")
        return path

    def step_export(self):
        self.players(1)
        source = self.results[0]
        want = measure.decoded_seconds(source)
        self.choose_export_format("FLAC")
        flac = self.export_result(lambda: self.desktop.key("ctrl+e"), "result.flac")
        self.choose_export_format("OGG Vorbis")
        ogg = self.export_result(lambda: self.desktop.key("ctrl+e"), "result.ogg")
        for path, codec in ((flac, "flac"), (ogg, "vorbis")):
            info = measure.probe(path)
            check(info["codec"] == codec and info["channels"] == 2, f"{path} holds {info}")
            got = measure.decoded_seconds(path)
            print(f"    {os.path.basename(path)}: {info['codec']}, {got:.4f} s (the result: {want:.4f} s)")
            check(abs(got - want) <= 0.01, f"{os.path.basename(path)} decodes to {got:.4f} s, not {want:.4f} s")
        self.ui.shot("exported")

    # --- Custom: picker, cards, chain code, seed dialog ---------------------------------------------
    def open_picker(self):
        self.ui.click_on(lambda n: n in ("Add Module", "or add modules manually"), within=self.mode_column())
        self.ui.find("Search modules...", role="text", timeout=REACT)

    def add_from_picker(self, search, tile):
        """Types into the picker's search field and clicks the tile its filter leaves; the chain gains it."""
        ui = self.ui
        field = ui.click_on("Search modules...", role="text")
        self.desktop.key("ctrl+a")
        self.desktop.type(search)
        wait_for(lambda: field.node.queryText().getText(0, -1) == search, REACT, f"the search field to read {search!r}")
        # The tile is looked for in the filtered list under the field, inside the window.
        below = Box(field.box.x, field.box.y + field.box.h, field.box.w,
                    self.ui.frame.y + self.ui.frame.h - 20 - field.box.y - field.box.h)
        found = ui.find(tile, role="label", within=below, timeout=REACT)

        def cards():
            return len([e for e in ui.elements() if e.name == tile and e.role == "label"])
        count = cards()
        self.desktop.click(found.box.cx, found.box.cy)
        # The new card behind the picker.
        wait_for(lambda: cards() > count, REACT, f"{tile} to join the chain")

    def chain_names(self):
        """The names on the chain's module cards, top to bottom."""
        return [e.name for e in sorted(self.ui.visible(within=self.mode_column()), key=lambda e: e.box.y)
                if e.role == "label" and e.name in MODULES]

    def settled(self, read, what):
        """What read() returns once two reads in a row agree (a list still filling in the tree does not)."""
        last = [None]

        def same():
            now = read()
            agreed = now if now and now == last[0] else None
            last[0] = now
            return agreed
        return wait_for(same, REACT, what, interval=0.3)

    def column_texts(self):
        """What the mode column says, top to bottom (a passing toast left out)."""
        return [e.name for e in sorted(self.ui.visible(within=self.mode_column()), key=lambda e: (e.box.y, e.box.x))
                if e.name and e.box.y > self.ui.frame.y + 100]

    def wait_for_chain(self, what):
        """Waits for the page to show the chain the Custom step builds, in its order."""
        wait_for(lambda: self.chain_names() == list(MODULES), REACT, what, shows=self.chain_names)

    def expand_card(self, module):
        button = self.card_button(module, "Show parameters")
        self.desktop.click(button.box.cx, button.box.cy)
        self.ui.find("Hide parameters", within=self.mode_column(), timeout=REACT)

    def card_button(self, module, button):
        """A button on the header line of the module's card ("Show parameters", "Remove module", ...)."""
        name = self.ui.find(module, role="label", within=self.mode_column())
        found = [e for e in self.ui.visible(button, within=self.mode_column())
                 if e.box.y <= name.box.cy <= e.box.y + e.box.h + 8]
        check(found, f"no {button!r} button on the {module} card")
        return found[0]

    def param_value(self, label):
        """The readout on a module parameter's top line, right of its label."""
        row = self.ui.find(label, role="label", within=self.mode_column())
        texts = [e for e in self.ui.visible(within=self.mode_column()) if e.role == "label"
                 and abs(e.box.cy - row.box.cy) <= 3 and e.box.x > row.box.x + row.box.w]
        return (texts[-1].name, row, texts[-1]) if texts else (None, row, None)

    def set_custom_duration_to_minimum(self):
        """Drags the Custom page's Duration slider past its left end (one minute)."""
        label = self.ui.find("Duration", role="label", within=self.mode_column())
        start = label.box.x + label.box.w + 8 + 10
        self.desktop.drag(start, label.box.cy, label.box.x - 40, label.box.cy)
        self.ui.find("1.0 min", role="label", within=self.mode_column(), timeout=REACT)

    def seed_dialog_text(self):
        field = self.ui.find("Chain code or numeric seed", role="text", timeout=REACT)
        return field.node.queryText().getText(0, -1)

    def step_custom(self):
        ui = self.ui
        column = self.mode_column()
        ui.focus()
        self.desktop.key("ctrl+2")
        ui.find(lambda n: n in ("Add Module", "or add modules manually"), within=column, timeout=REACT)
        if ui.has("Clear seed and chain", within=column):
            ui.click_on("Clear seed and chain", within=column)

        # The picker: a source module found by its id, then a reverb; Done closes it on the two cards.
        self.open_picker()
        self.add_from_picker("paulstretch", "Dreamtime")
        self.add_from_picker("reverb", "Reverb")
        ui.shot("custom-picker")
        ui.click_on("Done", role="label")
        ui.gone("Search modules...", timeout=REACT)
        self.wait_for_chain("the Dreamtime and Reverb cards")

        # Expand the Dreamtime card and drag its Stretch Factor to the low end of its slider.
        self.expand_card("Dreamtime")
        before, label, readout = wait_for(lambda: (lambda v: v if v[0] else None)(self.param_value("Stretch Factor")),
                                          REACT, "the Stretch Factor readout")
        slider_y = label.box.y + label.box.h + 4 + 10
        right = readout.box.x + readout.box.w
        fraction = 0.2  # the factor's default sits a fifth of the way along
        self.desktop.drag(label.box.x + (right - label.box.x) * fraction, slider_y, label.box.x - 40, slider_y)
        # The drag ends past the slider's left end, on the factor's minimum. The readout passes other values
        # while the window still takes the drag's moves, so the step waits for the one the drag ends on.
        stretch = STRETCH_FACTOR_MINIMUM
        wait_for(lambda: self.param_value("Stretch Factor")[0] == stretch, REACT,
                 f"the Stretch Factor to move from {before} to {stretch}",
                 shows=lambda: self.param_value("Stretch Factor")[0])
        print(f"    Stretch Factor dragged from {before} to {stretch}")
        ui.shot("custom-parameter-changed")
        self.set_custom_duration_to_minimum()

        # Generate the chain to the end.
        pill = self.idle(REACT)
        first = self.generate_result(lambda: self.desktop.click(pill.box.cx, pill.box.cy))
        self.results.append(first)
        self.check_result_audio(first, 60.0)
        ui.shot("custom-result")

        # Copy Seed puts the chain code on the clipboard.
        ui.click_on("Copy Seed", within=column)
        code = wait_for(self.desktop.clipboard, REACT, "the chain code on the clipboard").strip()
        print(f"    chain code: {code}")

        # Clear seed and chain: the cards go.
        ui.click_on("Clear seed and chain", within=column)
        wait_for(lambda: not self.chain_names(), REACT, "the chain to be cleared")
        ui.find("Build Your Chain", within=column, timeout=REACT)
        ui.shot("custom-cleared")

        # The seed dialog: Paste brings the code in; Apply brings the chain back.
        ui.click_on("Edit Seed", within=column)
        ui.find("CHAIN SEED", timeout=REACT)
        check(self.seed_dialog_text() == "", "the seed dialog of an empty chain is not empty")
        ui.click_on("Paste", role="label")
        wait_for(lambda: self.seed_dialog_text().strip() == code, REACT, "the pasted code in the seed dialog",
                 shows=self.seed_dialog_text)
        ui.shot("custom-seed-pasted")
        ui.click_on("Apply", role="label")
        ui.gone("CHAIN SEED", timeout=REACT)
        self.wait_for_chain("the chain to come back")
        self.expand_card("Dreamtime")
        back = wait_for(lambda: self.param_value("Stretch Factor")[0], REACT, "the Stretch Factor readout")
        check(back == stretch, f"the Stretch Factor came back as {back}, not {stretch}")
        ui.shot("custom-chain-restored")

        # The same chain with the same seed renders the same samples.
        pill = self.idle(REACT)
        second = self.generate_result(lambda: self.desktop.click(pill.box.cx, pill.box.cy))
        self.results.append(second)
        check(measure.decode(second) == measure.decode(first),
              "the chain restored from its code rendered different samples")

    # --- presets and a restart ----------------------------------------------------------------------
    PRESET = "Road Drone"
    PRESET_ICON = "moon"

    def preset_file(self):
        path = os.path.join(self.data, "custom-presets-native.json")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            data = json.load(f)
        return data if isinstance(data, list) else data.get("presets", [])

    def step_presets(self):
        ui = self.ui
        column = self.mode_column()
        # Save the chain as a preset with a name and an icon.
        ui.click_on("Save chain as preset", within=column)
        ui.find("Save Preset", role="label", timeout=REACT)
        ui.click_on("My Preset", role="text")
        self.desktop.type(self.PRESET)
        ui.click_on(self.PRESET_ICON, role="push button")
        ui.shot("preset-save-dialog")
        # The dialog's own Save, not the Save buttons of the result cards behind its backdrop.
        title = ui.find("Save Preset", role="label")
        ui.click_on("Save", role="label", within=Box(title.box.cx - 240, title.box.y, 480, 640))
        ui.gone("Save Preset", timeout=REACT)
        saved = wait_for(lambda: [p for p in self.preset_file() if p.get("name") == self.PRESET], REACT,
                         "the preset in the data folder")[0]
        check(saved.get("icon") == self.PRESET_ICON, f"the preset was kept with the icon {saved.get('icon')!r}")

        # Quit as a window manager's close button does, and start again on the same home folder.
        results_before = [p for p in self.result_files() if p.endswith(".wav")]
        check(results_before, "no results on disk before the restart")
        status = ui.quit()
        check(status == 0, f"the program exited with status {status}")
        self.start()
        self.program.attach()
        ui = self.ui
        ui.find("Import an audio file", within=self.mode_column(), timeout=REACT)
        ui.shot("restart-import-prompt")

        # Exported files are kept; results are not: no result card and no result file.
        for name in ("result.flac", "result.ogg"):
            path = os.path.join(self.exports, name)
            check(os.path.exists(path) and measure.decoded_seconds(path) > 29, f"{name} is gone after the restart")
        check(self.results_empty(), "results were shown again after the restart")
        left = [p for p in self.result_files() if p.endswith(".wav")]
        check(not left, f"result files were kept across the restart: {left}")

        # The setting chosen before: the export format still reads Ogg.
        self.open_settings()
        shown = wait_for(lambda: self.export_format()[1], REACT, "the export format's value")
        check(shown == "OGG Vorbis", f"the export format reads {shown} after the restart, not OGG Vorbis")
        self.close_settings()

        # The preset card on the Dreamscape page's Saved tab brings the chain back.
        self.open_recording()
        ui.click_on("Saved", within=self.mode_column())
        card = ui.find(self.PRESET, role="label", within=self.mode_column(), timeout=REACT)
        ui.shot("restart-saved-preset")
        # Chosen, it sets the Dreamscape sound to its chain: its name heads the parameters, its modules
        # stand above them.
        self.desktop.click(card.box.cx, card.box.cy)
        heading = ui.find("PARAMETERS", within=self.mode_column())
        wait_for(lambda: [e for e in ui.visible(self.PRESET, role="label", within=self.mode_column())
                          if e.box.y > heading.box.y], REACT, "the preset's name over the parameters")
        self.wait_for_chain("the preset's chain")
        ui.shot("restart-preset-chosen")

    def step_shortcuts(self):
        """Each menu shortcut, pressed in the (restarted) program, does what its menu entry does."""
        ui = self.ui
        column = self.mode_column()
        ui.focus()

        # Ctrl+Z and Ctrl+Shift+Z undo and redo a chain edit: a rolled chain goes and comes back.
        self.desktop.key("ctrl+2")
        ui.click_on("Roll Seed", within=column, timeout=REACT)
        rolled = self.settled(lambda: self.ui.has("Remove module", within=column) and self.column_texts(),
                              "the rolled chain's cards")
        self.desktop.key("ctrl+z")
        ui.find("Build Your Chain", within=column, timeout=REACT)
        check(not ui.has("Remove module", within=column), "module cards stayed after Ctrl+Z")
        self.desktop.key("ctrl+shift+z")
        wait_for(lambda: self.column_texts() == rolled, REACT, "Ctrl+Shift+Z to bring the rolled chain back",
                 shows=self.column_texts)
        ui.shot("shortcut-undo-redo")

        # Ctrl+1 and Ctrl+2 switch the page; Ctrl+, opens Settings and closes them again.
        self.desktop.key("ctrl+1")
        ui.find("PARAMETERS", within=column, timeout=REACT)
        self.desktop.key("ctrl+2")
        wait_for(lambda: not ui.has("PARAMETERS", within=column), REACT, "Ctrl+2 to leave the Dreamscape page")
        ui.find("Copy Seed", within=column, timeout=REACT)
        self.desktop.key("ctrl+1")
        ui.find("PARAMETERS", within=column, timeout=REACT)
        self.desktop.key("ctrl+comma")
        wait_for(self.settings_open, REACT, "Ctrl+, to open Settings")
        ui.shot("shortcut-settings")
        self.desktop.key("ctrl+comma")
        wait_for(lambda: not self.settings_open(), REACT, "Ctrl+, to close Settings")

        # Ctrl+G generates a short result (the chain preset chosen before sets its sound); Ctrl+Shift+G a new
        # variant of it: a second result with other samples.
        self.set_duration(0.5)
        same = self.generate_result(lambda: self.desktop.key("ctrl+g"))
        wait_for(lambda: not self.results_empty(), REACT, "the result card of Ctrl+G")
        ui.focus()
        variant = self.generate_result(lambda: self.desktop.key("ctrl+shift+g"))
        check(measure.decode(variant) != measure.decode(same), "Ctrl+Shift+G rendered the same samples as Ctrl+G")
        self.results += [same, variant]

        # Ctrl+E opens the save dialog for the current result; Escape leaves it.
        before = set(self.desktop.windows("."))
        self.desktop.key("ctrl+e")
        dialog = self.wait_for_file_dialog(before)
        self.desktop.activate(dialog)
        self.desktop.screenshot("shortcut-export-dialog", self.desktop.geometry(dialog))
        self.desktop.key("Escape")
        wait_for(lambda: dialog not in self.desktop.windows("."), REACT, "the save dialog to close")
        ui.focus()

        # Ctrl+O opens the file dialog; Escape leaves it and the loaded sound stays.
        before = set(self.desktop.windows("."))
        self.desktop.key("ctrl+o")
        dialog = self.wait_for_file_dialog(before)
        self.desktop.activate(dialog)
        self.desktop.key("Escape")
        wait_for(lambda: dialog not in self.desktop.windows("."), REACT, "the open dialog to close")
        ui.focus()
        ui.find("PARAMETERS", within=column, timeout=REACT)


STEPS = [
    ("1 start: intro, then the import prompt", "step_start"),
    ("2 open a recording with Ctrl+O and the file dialog", "step_open_sound"),
    ("3 Dreamscape: preset, 30 min, generate, cancel, 0.5 min, generate, check the file", "step_dreamscape"),
    ("4a play the result, seek, stop", "step_play"),
    ("4b Layer Mode: two results together, Stop all", "step_layers"),
    ("5 export as FLAC, then Ogg, through Settings and the save dialog", "step_export"),
    ("6 Custom: picker, a parameter, generate, chain code through the seed dialog, the same samples", "step_custom"),
    ("7 a chain preset, quit, restart: the preset and settings found again, results gone", "step_presets"),
    ("8 every menu shortcut in the restarted program", "step_shortcuts"),
]


def tell(line, test="EndToEndRoad"):
    """Prints a line of the road's progress, and adds it to the file named by NIMBRAL_ROAD_PROGRESS when that
    is set: ctest holds a test's output back until it ends, and scripts/test.sh shows that file meanwhile."""
    print(line, flush=True)
    progress = os.environ.get("NIMBRAL_ROAD_PROGRESS")
    if progress:
        with open(progress, "a", encoding="utf-8") as file:
            file.write(f"{test}: {line}\n")


def main():
    binary, artefacts = sys.argv[1], sys.argv[2]
    if os.path.exists(artefacts):
        shutil.rmtree(artefacts)
    os.makedirs(artefacts)
    road = Road(os.path.abspath(binary), os.path.abspath(artefacts))
    outcomes = []
    failed = False
    began = time.monotonic()
    try:
        for title, name in STEPS:
            if failed:
                outcomes.append((title, "NOT RUN", "an earlier step failed"))
                continue
            tell(f"step {title} ...")
            t0 = time.monotonic()
            try:
                getattr(road, name)()
                outcomes.append((title, "PASS", f"{time.monotonic() - t0:.1f} s"))
            except Exception as error:
                failed = True
                outcomes.append((title, "FAIL", road.failure(error)))
            tell(f"[{outcomes[-1][1]}] {title} ({outcomes[-1][2]})")
    finally:
        road.close()
    print()
    tell(f"The road took {time.monotonic() - began:.0f} s; screenshots in {artefacts}")
    for title, status, detail in outcomes:
        print(f"  {status:18} {title}" + (f": {detail}" if status != "PASS" else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
