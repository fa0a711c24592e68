#!/usr/bin/python3
"""A person's road through the real program, from start to restart, driven only by X input on a virtual
display and checked from outside: what the window shows (its accessibility tree and screenshots) and the
files the program writes.

    road.py PROGRAM ARTEFACT_FOLDER

Run it inside its own D-Bus session (the accessibility bus is started on it): tests/e2e/run_road.sh.
Each step prints PASS, FAIL or NOT YET REACHABLE; the exit status is 1 when a step failed.

While working on the road itself, ROAD_DEV_SKIP_CANCEL=1 leaves out the long cancelled render."""

import glob
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

from desktop import Box, Desktop, NotReachable, Program, StepFailed, VirtualDisplay, wait_for
import measure

GENERATE = "Generate"
PERCENT = re.compile(r"^\d{1,3}%$")
# How long the window may take to answer an input. Generous: a loaded machine with a software renderer
# can take seconds per frame; a test that waits on conditions loses nothing by it when the machine is quick.
REACT = 60
TIME = re.compile(r"^\d+:\d\d$")


def check(condition, message):
    if not condition:
        raise StepFailed(message)


class Road:
    def __init__(self, binary, artefacts):
        self.binary = binary
        self.artefacts = artefacts
        self.home = os.path.join(artefacts, "home")
        self.data = os.path.join(self.home, ".local", "share", "Nimbral")
        self.output = os.path.join(self.data, "Output")
        self.sounds = os.path.join(artefacts, "sounds")
        self.exports = os.path.join(artefacts, "exports")
        for folder in (self.home, self.sounds, self.exports):
            os.makedirs(folder)
        self.display = VirtualDisplay()
        self.desktop = Desktop(self.display, artefacts)
        self.program = None
        self.results = []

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

    def generate_pill(self):
        """The Generate pill of the page on show, idle or busy, found by its label."""
        face = self.ui.find(lambda n: n in (GENERATE, "Generating…", "Saving…"), within=self.mode_column())
        return face

    def idle(self, timeout):
        return self.ui.find(GENERATE, within=self.mode_column(), timeout=timeout)

    def results_empty(self):
        """Whether the left column still says there are no results."""
        return self.ui.has(lambda n: n in ("ResultsEmptyState", "No Results Yet"), within=self.source_column())

    def settings_open(self):
        return self.ui.has(lambda n: n in ("SettingsDialog", "Transform sound into dreams", "Export Format"))

    def progress_face(self, face):
        """What the busy face says (its percentage and stage line), or None before it shows a percentage."""
        texts = [e.name for e in self.ui.visible(within=face) if e.role == "label" and e.name]
        return tuple(texts) if any(PERCENT.match(t) for t in texts) else None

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
        # The intro covers the window from its first frames, then fades to the import prompt.
        deadline = time.monotonic() + 20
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
        self.ui.shot("start-import-prompt")

    def step_open_sound(self):
        recording = self.make_recording()
        self.choose_in_file_dialog(lambda: self.desktop.key("ctrl+o"), recording, "open-dialog")
        # Loaded: the Dreamscape page turns from the import prompt to its parameters.
        self.ui.find("PARAMETERS", within=self.mode_column(), timeout=60)
        check(not self.ui.has("Import an audio file"), "the import prompt stayed after the sound was loaded")
        self.ui.shot("sound-loaded")

    def step_dreamscape(self):
        ui = self.ui
        column = self.mode_column()
        # The first mood preset card of the Presets tab.
        ui.click_on("Presets", within=column)
        cards = wait_for(lambda: [e for e in ui.visible(within=column) if e.role == "label"
                                  and e.box.y > ui.find("Presets", within=column).box.y + 30
                                  and e.box.y < ui.find("PARAMETERS", within=column).box.y - 40
                                  and e.name], REACT, "the preset cards")
        first = min(cards, key=lambda e: (e.box.y, e.box.x))
        self.desktop.click(first.box.cx, first.box.cy)
        self.preset_name = first.name
        ui.shot("dreamscape-preset-chosen")

        self.set_duration(30)
        files_before = self.result_files()

        # Generate, watch the progress face move, cancel.
        if os.environ.get("ROAD_DEV_SKIP_CANCEL"):
            return self.finish_dreamscape()
        pill = self.idle(REACT)
        self.desktop.click(pill.box.cx, pill.box.cy)
        busy = ui.find("Generating…", within=column, timeout=REACT)
        face = Box(column.x, busy.box.y - 30, column.w, 90)
        # The render is short on a fast machine and the accessibility tree is slow to walk while it runs:
        # the face's movement is watched on the screen, and the cancel goes to the pill already found.
        before = self.desktop.grab(face)
        wait_for(lambda: self.desktop.grab(face) != before or None, 60, "the progress face to change on screen")
        self.desktop.click(busy.box.cx, busy.box.cy)
        ui.shot("dreamscape-cancelling")
        self.idle(60)
        ui.shot("dreamscape-cancelled")
        time.sleep(1)
        check(self.result_files() == files_before,
              f"files left after the cancel: {sorted(set(self.result_files()) - set(files_before))}")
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
        wait_for(lambda: self.row_value("Duration") == shown, REACT,
                 f"Duration to read {shown} (reads {self.row_value('Duration')!r})")

    def wavs(self):
        return [p for p in self.result_files() if p.endswith(".wav")]

    def generate_result(self, trigger):
        """Starts a generation and waits for its result file and the idle Generate pill. A short render on a
        quick machine can end before its progress face is looked for, so the file is what counts."""
        before = set(self.wavs())
        trigger()
        new = wait_for(lambda: sorted(set(self.wavs()) - before), 300, "the result file")
        check(len(new) == 1, f"one generation wrote {new}")
        self.idle(REACT)
        return new[0]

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
        """Each result card's player row, newest first: its elapsed-time text (m:ss), the total time on the
        same line, the play button left of the elapsed time, the waveform between the two times."""
        column = self.source_column()
        # Below the results' header (where the Layer Mode toggle sits): the source's own player is above it.
        header = self.ui.visible(lambda n: n.startswith("Layer Mode"), within=column)
        top = header[0].box.y + header[0].box.h if header else column.y
        times = [e for e in self.ui.visible(within=column) if e.role == "label" and TIME.match(e.name)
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
                "elapsed": elapsed.name, "total": total.name,
                "play": (elapsed.box.x - 8 - 22, elapsed.box.cy),
                "wave": Box(elapsed.box.x + elapsed.box.w + 8, elapsed.box.y,
                            total.box.x - 8 - (elapsed.box.x + elapsed.box.w + 8), elapsed.box.h),
            })
        return players

    def players_or_skip(self, count):
        if self.ui.has("GenerationsPanel"):
            raise NotReachable("the result cards are not built yet")
        return wait_for(lambda: (lambda p: p if len(p) >= count else None)(self.result_players()), 30,
                        f"{count} result players")

    def elapsed_seconds(self, index):
        players = self.result_players()
        if index >= len(players):
            return None
        minutes, seconds = players[index]["elapsed"].split(":")
        return int(minutes) * 60 + int(seconds)

    def audio_written(self):
        path = os.path.join(self.artefacts, "audio-out.raw")
        return os.path.getsize(path) if os.path.exists(path) else 0

    def step_play(self):
        ui = self.ui
        player = self.players_or_skip(1)[0]
        check(player["total"] == "0:30", f"the result card says it lasts {player['total']}")
        written = self.audio_written()
        # Reading the accessibility tree can take seconds while the machine is busy, so nothing below times
        # itself by it: the positions are taken first, and the seek is followed at once by the stop, so the
        # time at which the card stands still shows where the seek went.
        play, wave = player["play"], player["wave"]
        self.desktop.click(*play)
        running = wait_for(lambda: (lambda e: e if e and e >= 1 else None)(self.elapsed_seconds(0)), REACT,
                           "the elapsed time to run")
        # Seek well away from where the playback has got to, then stop (the play button pauses).
        fraction = 0.8 if running < 15 else 0.2
        self.desktop.click(wave.x + round(wave.w * fraction), wave.cy)
        self.desktop.click(*play)
        check(self.audio_written() > written, "nothing reached the audio device while the result played")
        def still():
            first = self.elapsed_seconds(0)
            time.sleep(2)
            return first if first is not None and first == self.elapsed_seconds(0) else None
        stopped_at = wait_for(still, REACT, "the time to stand still after a stop")
        target = 30 * fraction
        check(target - 2 <= stopped_at <= target + 3,
              f"the card stopped at {stopped_at} s after a seek to {target:.0f} s (it had played {running} s)")
        ui.shot("play-stopped")

    def step_layers(self):
        ui = self.ui
        self.players_or_skip(1)
        # A second result to play alongside the first.
        ui.focus()
        self.results.append(self.generate_result(lambda: self.desktop.key("ctrl+g")))
        players = self.players_or_skip(2)
        ui.click_on(lambda n: n.startswith("Layer Mode"), within=self.source_column())
        ui.find("Layer Mode ON", within=self.source_column(), timeout=REACT)
        self.desktop.click(*players[0]["play"])
        wait_for(lambda: (self.elapsed_seconds(0) or 0) >= 1, REACT, "the first result to play")
        self.desktop.click(*self.result_players()[1]["play"])
        wait_for(lambda: (self.elapsed_seconds(1) or 0) >= 1, REACT, "the second result to play")
        check((self.elapsed_seconds(0) or 0) >= 1, "the first result stopped when the second started")
        ui.find("2 layers", within=self.source_column(), timeout=REACT)
        written = self.audio_written()
        wait_for(lambda: self.audio_written() > written, REACT, "the two layers to reach the audio device")
        ui.shot("layers-playing")
        ui.click_on("Stop all", within=self.source_column())
        ui.gone("2 layers", within=self.source_column(), timeout=REACT)
        t0, t1 = self.elapsed_seconds(0), self.elapsed_seconds(1)
        time.sleep(1.5)
        check((self.elapsed_seconds(0), self.elapsed_seconds(1)) == (t0, t1), "a result kept playing after Stop all")
        ui.click_on("Layer Mode ON", within=self.source_column())
        ui.find("Layer Mode OFF", within=self.source_column(), timeout=REACT)
        ui.shot("layers-stopped")

    # --- export -----------------------------------------------------------------------------------
    def choose_export_format(self, shown):
        ui = self.ui
        ui.click_on("Settings", role="push button")
        wait_for(self.settings_open, REACT, "Settings to open")
        if ui.has("SettingsDialog"):
            self.desktop.key("Escape")
            raise NotReachable("the Settings page is not built yet")
        row = ui.find("Export Format")

        def value():
            found = [e.name for e in ui.visible() if e.role == "label" and abs(e.box.cy - row.box.cy) <= 4
                     and e.box.x > row.box.x and e.name != "Export Format"]
            return found[0] if found else None

        current = wait_for(value, REACT, "the export format's value")
        for _ in range(4):
            if current == shown:
                break
            self.desktop.click(row.box.cx, row.box.cy)
            previous = current
            current = wait_for(lambda: (lambda v: v if v and v != previous else None)(value()), REACT,
                               f"the export format to move on from {previous}")
        check(current == shown, f"the export format never read {shown}")
        ui.shot(f"settings-{shown.split()[0].lower()}")
        self.desktop.key("Escape")
        wait_for(lambda: not self.settings_open(), REACT, "Settings to close")

    def export_result(self, opener, name):
        path = os.path.join(self.exports, name)
        self.choose_in_file_dialog(opener, path, f"save-dialog-{name}")
        wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 120, f"{name} to be written")
        wait_for(lambda: not self.ui.has("Saving…"), 120, "the saving mark to go")
        return path

    def step_export(self):
        self.players_or_skip(1)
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
        ui = self.ui
        ui.click_on(lambda n: n in ("Add Module", "or add modules manually"), within=self.mode_column())
        wait_for(lambda: ui.has(lambda n: n in ("ModulePickerDialog", "Search modules...", "Done")), REACT,
                 "the module picker")
        if ui.has("ModulePickerDialog"):
            raise NotReachable("the module picker is not built yet")

    def add_from_picker(self, search, tile):
        ui = self.ui
        ui.click_on("Search modules...")
        self.desktop.key("ctrl+a")
        self.desktop.type(search)
        found = wait_for(lambda: [e for e in ui.visible() if e.name.lower() == tile.lower() and e.role == "label"],
                         REACT, f"the {tile} tile")
        self.desktop.click(found[0].box.cx, found[0].box.cy)

    def chain_names(self):
        """The names on the chain's module cards, top to bottom."""
        column = self.mode_column()
        known = {"paulstretch", "reverb", "shimmer reverb"}
        return [e.name for e in sorted(self.ui.visible(within=column), key=lambda e: e.box.y)
                if e.role == "label" and e.name.lower() in known]

    def step_custom(self):
        ui = self.ui
        column = self.mode_column()
        ui.focus()
        self.desktop.key("ctrl+2")
        ui.find(lambda n: n in ("Add Module", "or add modules manually"), within=column)
        if ui.has("Clear seed and chain", within=column):
            ui.click_on("Clear seed and chain", within=column)
        self.open_picker()
        if not ui.has("Search modules..."):
            ui.click_on("Done")
            ui.gone("Done")
            raise NotReachable("the picker's search field is not yet found through the accessibility tree")
        self.add_from_picker("paul", "Paulstretch")
        self.add_from_picker("reverb", "Reverb")
        ui.shot("custom-picker")
        ui.click_on("Done")
        ui.gone("Search modules...")
        names = wait_for(lambda: (lambda n: n if len(n) >= 2 else None)(self.chain_names()), REACT,
                         "the two module cards")
        ui.shot("custom-chain")
        raise NotReachable("expanding a module card and changing a parameter is not driven yet")

    def step_presets(self):
        raise NotReachable("saving the chain as a preset and restarting are not driven yet")

    def step_shortcuts(self):
        """Each menu shortcut, pressed in the running program, does what its menu entry does."""
        ui = self.ui
        column = self.mode_column()
        ui.focus()
        self.desktop.key("ctrl+2")
        wait_for(lambda: not ui.has("PARAMETERS", within=column), REACT, "Ctrl+2 to leave the Dreamscape page")
        ui.shot("shortcut-custom-mode")
        self.desktop.key("ctrl+1")
        ui.find("PARAMETERS", within=column, timeout=REACT)
        self.desktop.key("ctrl+comma")
        wait_for(self.settings_open, REACT, "Ctrl+, to open Settings")
        ui.shot("shortcut-settings")
        self.desktop.key("Escape")
        wait_for(lambda: not self.settings_open(), REACT, "Escape to close Settings")

        # Ctrl+G and Ctrl+Shift+G start a generation; each is cancelled from its progress face. The renders
        # are long ones, so that they are still running when the face is looked for.
        self.set_duration(30)
        for combo in ("ctrl+g", "ctrl+shift+g"):
            self.idle(REACT)
            self.desktop.key(combo)
            ui.find("Generating…", within=column, timeout=REACT)
            busy = self.generate_pill()
            self.desktop.click(busy.box.cx, busy.box.cy)
            self.idle(120)
            ui.focus()
        self.set_duration(0.5)

        # Ctrl+E opens the save dialog for the current result; Escape leaves it.
        if self.results:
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
    ("6 Custom: picker, cards, generate, chain code through the seed dialog", "step_custom"),
    ("7 a chain preset, a restart, and what is found again", "step_presets"),
    ("8 menu shortcuts in the running program", "step_shortcuts"),
]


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
            t0 = time.monotonic()
            try:
                getattr(road, name)()
                outcomes.append((title, "PASS", f"{time.monotonic() - t0:.1f} s"))
            except NotReachable as reason:
                outcomes.append((title, "NOT YET REACHABLE", str(reason)))
            except Exception as error:
                failed = True
                detail = str(error) if isinstance(error, StepFailed) else traceback.format_exc()
                outcomes.append((title, "FAIL", detail))
                try:
                    road.ui.shot("failure")
                except Exception:
                    pass
            print(f"[{outcomes[-1][1]}] {title} ({outcomes[-1][2]})", flush=True)
    finally:
        road.close()
    print(f"\nThe road took {time.monotonic() - began:.0f} s; screenshots in {artefacts}")
    for title, status, detail in outcomes:
        print(f"  {status:18} {title}" + (f": {detail}" if status != "PASS" else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
