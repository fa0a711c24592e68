#!/usr/bin/env python3
"""Judges a build's bench_loudness on recorded takes whose room lies close under their sound.

A take made in a room holds the room's noise before, between and after its sound; where the room
lies only 20 to 30 dB under the sound, a chain that dwells on the room renders it in place of the
sound. This makes a set of such takes with sox (each with its reference: the sound alone at the
take's gain and place, digital silence elsewhere, and the fundamentals whose harmonics it holds),
renders take and reference by every style and mood preset through a given bench_loudness binary
and judges every render of a take by an id at a seed:

  refused    the engine refused it (any code other than 0);
  off level  its louder channel lies outside -16 +-0.5 LUFS or its true peak above -1 dBTP (with
             0.01 dB of meter slack), and its log did not say "-16 LUFS out of reach within 6 dB
             of limiting";
  lost       by one of the ids that keep the pitch (tests/support/HoldingIds.h), its share near the
             sound's harmonics is under 0.4 and under half the share the same id and seed give the
             reference (a refused reference counts as a share of 0).

Run it (makes the takes that are missing, renders, prints a line per take, writes every render to
a table):

    python3 bench/bench_noisy_takes.py --bench build/bench/bench_loudness --seeds 1,2,3,4 --jobs 4 \\
        --out build/noisy-takes/before.tsv

and on another build, against that table (lists every render the earlier build held and this one
fails, and counts the renders whose samples changed):

    python3 bench/bench_noisy_takes.py --bench other/bench_loudness --out other.tsv \\
        --compare build/noisy-takes/before.tsv

--help lists every take and how it is made; --make-only makes the takes and prints how far their
room lies under their sound. Each bench process renders one file at one seed by the 42 ids
(half a minute each, styles at chaos 40, brightness 20 and stretch intensity 50, no ffmpeg); its
result is kept under --work by the binary's and the file's hashes, so a run cut short resumes and a
reference shared by takes renders once. A reference is rendered only at the seeds where a render
of its take by a holding id reads under 0.4 (--all-references renders it at every seed).
Python 3 and sox only. Exits 3 when any render fails the bounds."""

import argparse
import concurrent.futures
import csv
import hashlib
import json
import math
import os
import random
import re
import shlex
import subprocess
import sys
import textwrap
import time
import wave
from array import array
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

REPO = Path(__file__).resolve().parent.parent
HOLDING_IDS_HEADER = REPO / "tests" / "support" / "HoldingIds.h"

TARGET_LUFS = -16.0
LUFS_TOLERANCE = 0.5
PEAK_LIMIT_DB = -1.0
METER_SLACK_DB = 0.01
SHARE_BOUND = 0.4
REFERENCE_FRACTION = 0.5
OUT_OF_REACH_LINE = "-16 LUFS out of reach within 6 dB of limiting"
SILENT_CODE = -4  # the engine's kEngineResultSilent, which the bench prints as "refused as silent"
RENDER_ARGS = ["--minutes", "0.5", "--style-values", "40,20,50", "--no-ffmpeg"]

# The styles and mood presets the bench renders, in its order. Only used to finish a bench run
# that stopped at a failed render: every other list comes from the bench's own output.
ALL_IDS = [
    "random", "lumineux", "sombre", "chaud", "spatial", "vintage", "choral", "minimal", "aquatique", "spectral",
    "evolutif", "resonant", "retro", "brumeux", "pulsant", "alien", "nuage", "organique", "drone_profond",
    "cristallin", "chimera", "sacred", "dreamy_voice", "deep_space", "tape_memories", "cathedral", "abyss",
    "pure_silence", "warm_embrace", "infinite_drone", "frozen_time", "deep_ocean", "dense_fog", "synthwave_dreams",
    "sound_mutation", "alien_contact", "cosmic_pulse", "deteriorating_memories", "harmonic_healing",
    "forest_breathing", "dna_splice", "ancient_chant",
]

CHORD_HZ = (130.81, 164.81, 196.0, 261.63)
PHRASE_HZ = (110.0, 130.81, 164.81, 196.0)


def holding_ids():
    """The 33 ids read from the test header, so the judgement follows the tests' list."""
    text = HOLDING_IDS_HEADER.read_text()
    body = text[text.index("ids = {"):]
    body = body[: body.index("};")]
    ids = re.findall(r'"([a-z_]+)"', body)
    if len(ids) != 33:
        sys.exit(f"expected 33 holding ids in {HOLDING_IDS_HEADER}, found {len(ids)}")
    return set(ids)


# ---------------------------------------------------------------------------------------------
# WAV files and levels (stdlib only: 16- and 24-bit PCM)

def read_wav(path):
    """(rate, [channel samples as floats in -1..1])."""
    with wave.open(str(path), "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    if width == 2:
        ints = array("h")
        ints.frombytes(raw)
        if sys.byteorder == "big":
            ints.byteswap()
        scale = 1.0 / 32768.0
    elif width == 3:
        ints = [int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)]
        scale = 1.0 / 8388608.0
    else:
        raise ValueError(f"{path}: {8 * width}-bit samples are not read here")
    return rate, [[v * scale for v in ints[c::channels]] for c in range(channels)]


def write_wav(path, rate, chans, bits):
    """Writes through a temporary name, so a file cut short is never taken as made."""
    full = (1 << (bits - 1)) - 1
    interleaved = [max(-full - 1, min(full, round(v * full))) for frame in zip(*chans) for v in frame]
    if bits == 16:
        data = array("h", interleaved)
        if sys.byteorder == "big":
            data.byteswap()
        raw = data.tobytes()
    else:
        raw = b"".join(v.to_bytes(3, "little", signed=True) for v in interleaved)
    tmp = path.with_name("tmp-" + path.name)
    with wave.open(str(tmp), "wb") as w:
        w.setnchannels(len(chans))
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(raw)
    os.replace(tmp, path)


def loudest_second_db(chans, rate):
    """RMS of the loudest second (100-ms steps), the channels' power averaged; -inf for silence."""
    block = max(1, rate // 10)
    n = len(chans[0])
    powers = []
    for start in range(0, n, block):
        total = 0.0
        for x in chans:
            part = x[start:start + block]
            total += sum(map(float.__mul__, part, part))
        powers.append(total / len(chans))
    window = min(10, len(powers))
    best = max(sum(powers[i:i + window]) for i in range(len(powers) - window + 1))
    samples = min(n, window * block)
    return 10.0 * math.log10(best / samples) if best > 0.0 else -math.inf


def room_under_sound_db(take_path, reference_path):
    """How far the room's loudest second lies under the sound's.

    The sound in the take is the reference at the gain that fits it best (least squares: the room
    does not correlate with the sound), and the room what remains, so this reads the files as made
    whatever gains the mixing gave them."""
    rate, take = read_wav(take_path)
    _, reference = read_wav(reference_path)
    reference = [r + [0.0] * (len(t) - len(r)) for t, r in zip(take, reference)]
    cross = sum(sum(map(float.__mul__, t, r)) for t, r in zip(take, reference))
    energy = sum(sum(map(float.__mul__, r, r)) for r in reference)
    gain = cross / energy
    sound = [[gain * v for v in r] for r in reference]
    room = [[a - b for a, b in zip(t, s)] for t, s in zip(take, sound)]
    return loudest_second_db(sound, rate) - loudest_second_db(room, rate)


# ---------------------------------------------------------------------------------------------
# The takes of the issue and of the previous change, made by sox commands. A file is made by its
# command after the files its command reads; each command runs in the takes folder.

# The room of noisy.wav (pink noise at vol 0.016) reads this far under its chord, loudest second
# against loudest second; the rooms set a number of dB under are scaled from it.
NOISY_UNDER_DB = 29.7


def _noisy_vol(under_db):
    return f"{0.016 * 10 ** ((NOISY_UNDER_DB - under_db) / 20):.5g}"


def _note(name, pitch, at):
    return {
        f"n{name}.wav": f"sox -R -n -r 44100 -b 16 -c 2 n{name}.wav synth 1.5 pluck {pitch} fade 0 1.5 0.2 norm -6",
        f"n{name}p.wav": f"sox -R n{name}.wav n{name}p.wav pad {at} {14 - at - 1.5:g}",
    }


SOX_FILES = {
    "c14.wav": "sox -R -n -r 44100 -b 16 -c 2 c14.wav synth 14 pluck C3 pluck E3 pluck G3 pluck C4 remix 1,3 2,4 norm -3",
    "c20.wav": "sox -R -n -r 44100 -b 16 -c 2 c20.wav synth 20 pluck C3 pluck E3 pluck G3 pluck C4 remix 1,3 2,4 norm -3",
    "c30.wav": "sox -R -n -r 44100 -b 16 -c 2 c30.wav synth 30 pluck C3 pluck E3 pluck G3 pluck C4 remix 1,3 2,4 norm -3",
    "c14p.wav": "sox -R c14.wav c14p.wav pad 4 0",
    "c14p6.wav": "sox -R c14.wav c14p6.wav pad 6 0",
    "c30p.wav": "sox -R c30.wav c30p.wav pad 20 10",
    "c30z.wav": "sox -R c30.wav c30z.wav pad 0 30",
    "f18.wav": "sox -R -n -r 44100 -c 2 -b 16 f18.wav synth 18 pinknoise vol 0.016",
    "f18x2.wav": "sox -R -n -r 44100 -c 2 -b 16 f18x2.wav synth 18 pinknoise vol 0.032",
    "noisy.wav": "sox -R -m c14p.wav f18.wav noisy.wav",
    "noisy32.wav": "sox -R -m c14p.wav f18x2.wav noisy32.wav",
    "f20.wav": "sox -R -n -r 44100 -c 2 -b 16 f20.wav synth 20 pinknoise vol 0.0008",
    "f60.wav": "sox -R -n -r 44100 -c 2 -b 16 f60.wav synth 60 pinknoise vol 0.0008",
    "late.wav": "sox -R -m c14p6.wav f20.wav late.wav",
    "first.wav": "sox -R -m c14.wav f20.wav first.wav",
    "room.wav": "sox -R -m c20.wav f20.wav room.wav",
    "minute.wav": "sox -R -m c30p.wav f60.wav minute.wav",
    "minute0.wav": "sox -R -m c30z.wav f60.wav minute0.wav",
    **_note("A2", "A2", 2), **_note("C3", "C3", 5), **_note("E3", "E3", 8), **_note("G3", "G3", 11),
    # The notes do not overlap, so they are summed at their own level.
    "notes.wav": "sox -R -m -v 1 nA2p.wav -v 1 nC3p.wav -v 1 nE3p.wav -v 1 nG3p.wav notes.wav",
    "p14.wav": "sox -R -n -r 44100 -c 2 -b 16 p14.wav synth 14 pinknoise vol 0.0025",
    "phrase.wav": "sox -R -m notes.wav p14.wav phrase.wav",
    # Pink noise at -62 dB RMS (sox's pink noise reads -13.2 dB RMS at vol 1), added at its level.
    "f18q.wav": "sox -R -n -r 44100 -c 2 -b 16 f18q.wav synth 18 pinknoise vol 0.00363",
    "faded.wav": "sox -R -m -v 1 c14p.wav -v 1 f18q.wav faded.wav fade t 0 18 6",
    # -D: no dither, so the reference stays digitally silent where the sound is.
    "faded.ref.wav": "sox -D -R c14p.wav faded.ref.wav fade t 0 18 6",
    # Unit pink noise for swell.wav, whose level curve is applied in python.
    "p20.wav": "sox -R -n -r 44100 -c 2 -b 16 p20.wav synth 20 pinknoise norm -1",
}
for _under in (20, 25, 28, 32):
    SOX_FILES[f"f18-{_under}db.wav"] = (
        f"sox -R -n -r 44100 -c 2 -b 16 f18-{_under}db.wav synth 18 pinknoise vol {_noisy_vol(_under)}")
    SOX_FILES[f"noisy-{_under}db.wav"] = f"sox -R -m c14p.wav f18-{_under}db.wav noisy-{_under}db.wav"


def sox_chain(name):
    """The commands that make the file, the files it reads first."""
    if name not in SOX_FILES:
        return []
    chain = []
    for token in shlex.split(SOX_FILES[name])[1:]:
        if token != name and token in SOX_FILES:
            chain += [c for c in sox_chain(token) if c not in chain]
    return chain + [SOX_FILES[name]]


def make_sox_file(folder, name):
    for command in sox_chain(name):
        out = shlex.split(command)
        target = next(t for t in out if t in SOX_FILES and command == SOX_FILES[t])
        if (folder / target).exists():
            continue
        # Written under another name first, so a file cut short is never taken as made.
        tmp = "tmp-" + target
        subprocess.run([tmp if t == target else t for t in out], cwd=folder, check=True)
        os.replace(folder / tmp, folder / target)


# ---------------------------------------------------------------------------------------------
# The new takes, built in python from sox's sounds and noises and from additive tones. The sound and
# the room are kept apart until written, so the room is set to lie a given number of dB under the
# sound (loudest second against loudest second) and the reference is the sound at the take's gain.

def additive(rate, seconds, partials, attack=0.005, release=0.1):
    """A sum of sines (frequency, amplitude, decay time constant in s or None) under a linear
    attack and release; partials at or above Nyquist are left out."""
    n = int(rate * seconds)
    out = [0.0] * n
    for freq, amp, decay in partials:
        if freq >= rate / 2:
            continue
        w = 2.0 * math.pi * freq / rate
        c, s = math.cos(w), math.sin(w)
        per_sample = math.exp(-1.0 / (decay * rate)) if decay else 1.0
        re, im = amp, 0.0
        for i in range(n):
            re, im = re * c - im * s, re * s + im * c
            out[i] += im
            re *= per_sample
            im *= per_sample
    rise, fall = max(1, int(attack * rate)), max(1, int(release * rate))
    for i in range(min(rise, n)):
        out[i] *= i / rise
    for i in range(min(fall, n)):
        out[n - 1 - i] *= i / fall
    return out


def vowel_partials(f0, top_hz):
    """Harmonics of f0 weighted by the formants of an open "ah" (700, 1150 and 2600 Hz)."""
    formants = ((700.0, 110.0, 1.0), (1150.0, 130.0, 0.6), (2600.0, 250.0, 0.25))
    partials = []
    for k in range(1, int(top_hz / f0) + 1):
        f = k * f0
        weight = 0.04 + sum(g / (1.0 + ((f - centre) / width) ** 2) for centre, width, g in formants)
        partials.append((f, weight / math.sqrt(k), None))
    return partials


class Mix:
    """A take's sound and room as two layers of samples, apart until written: the room is set
    against the sound, and the sound alone written again as the reference."""

    def __init__(self, folder, name, rate, channels, seconds):
        self.parts = folder / "parts" / name
        self.parts.mkdir(parents=True, exist_ok=True)
        self.rate, self.seconds = rate, seconds
        self.n = int(round(rate * seconds))
        self.sound = [[0.0] * self.n for _ in range(channels)]
        self.room = [[0.0] * self.n for _ in range(channels)]

    def sox(self, label, synth):
        """A mono part made by `sox -R -n ... synth ...` at full scale, made once."""
        path = self.parts / f"{label}.wav"
        if not path.exists():
            tmp = self.parts / f"tmp-{label}.wav"
            # The rate goes on the null input, or sox synthesises at 48 kHz and resamples, which
            # clips a full-scale noise; but sox plucks only at 44.1 to 48 kHz, so a pluck for
            # another rate is made at 48 kHz and resampled, with room for the resampler's overshoot.
            synth_rate, tail = self.rate, []
            if "pluck" in synth and not 44100 <= self.rate <= 48000:
                synth_rate, tail = 48000, ["vol", "0.5", "rate", "-v", str(self.rate)]
            subprocess.run(["sox", "-R", "-r", str(synth_rate), "-c", "1", "-n", "-b", "16", str(tmp)] +
                           shlex.split(synth) + tail + ["norm", "-1"], check=True)
            os.replace(tmp, path)
        return read_wav(path)[1][0]

    def noise(self, label, kind, effects=""):
        """A noise for every channel, each its own: sox -R repeats the same noise on every call and
        in every channel, so the channels take consecutive stretches of one long noise."""
        count = len(self.room)
        # At full scale a filter's overshoot would clip the noise before it is normalised.
        whole = self.sox(label, f"synth {self.seconds * count:g} {kind} vol 0.3 {effects}")
        return [whole[c * self.n:(c + 1) * self.n] for c in range(count)]

    def place(self, layer, samples, at, gains=None):
        """Adds a mono part at `at` seconds to each channel, scaled by that channel's gain."""
        gains = gains or [1.0] * len(layer)
        start = int(round(at * self.rate))
        part = samples[: max(0, self.n - start)]
        for channel, gain in zip(layer, gains):
            end = start + len(part)
            channel[start:end] = [a + gain * b for a, b in zip(channel[start:end], part)]

    def place_each(self, layer, per_channel, gain=1.0):
        for channel, samples in zip(layer, per_channel):
            channel[:] = [a + gain * b for a, b in zip(channel, samples)]

    def shape(self, layer, gain_at):
        """Scales a layer by a gain that follows time (seconds)."""
        for channel in layer:
            channel[:] = [v * gain_at(i / self.rate) for i, v in enumerate(channel)]

    def write(self, take_path, reference_path, under_db, peak_db, bits=16, fade_out=None):
        """Sets the room under_db under the sound, fades both where asked (the last fade_out
        seconds, as an editor's fade), scales the take to peak_db and writes it and its reference."""
        rate = self.rate
        room_gain = 10 ** ((loudest_second_db(self.sound, rate) - under_db - loudest_second_db(self.room, rate)) / 20)
        mixed = [[s + room_gain * r for s, r in zip(sc, rc)] for sc, rc in zip(self.sound, self.room)]
        sound = self.sound
        if fade_out:
            start = self.seconds - fade_out
            fade = lambda t: 1.0 if t < start else max(0.0, (self.seconds - t) / fade_out)  # noqa: E731
            sound = [[v * fade(i / rate) for i, v in enumerate(c)] for c in sound]
            mixed = [[v * fade(i / rate) for i, v in enumerate(c)] for c in mixed]
        gain = 10 ** (peak_db / 20) / max(max(map(abs, c)) for c in mixed)
        write_wav(reference_path, rate, [[gain * v for v in c] for c in sound], bits)
        write_wav(take_path, rate, [[gain * v for v in c] for c in mixed], bits)


def guitar_traffic(folder, take, reference):
    """48 kHz stereo, 24 s, peak -1 dBFS, room 24 dB under: a guitar's notes A2, D3, G3 and B3
    plucked one by one from 3 s, 1.5 s apart (each rings 3 s), then strummed together at 10 s and
    left to ring to the end, the low strings to the left; traffic: brown noise swelling as cars pass
    (sox tremolo 0.07 Hz, 60 %) with white hiss above 3 kHz 22 dB under it."""
    m = Mix(folder, "guitar-traffic", 48000, 2, 24)
    strings = (110.0, 146.83, 196.0, 246.94)
    pans = ((1.0, 0.55), (0.85, 0.7), (0.7, 0.85), (0.55, 1.0))
    for k, (hz, pan) in enumerate(zip(strings, pans)):
        m.place(m.sound, m.sox(f"note{k}", f"synth 3 pluck {hz} fade 0 3 0.6"), 3.0 + 1.5 * k, pan)
        m.place(m.sound, m.sox(f"strum{k}", f"synth 14 pluck {hz} fade 0 14 3"), 10.0 + 0.025 * k,
                [0.7 * g for g in pan])
    m.place_each(m.room, m.noise("traffic", "brownnoise", "tremolo 0.07 60"))
    m.place_each(m.room, m.noise("hiss", "whitenoise", "highpass 3000"), gain=10 ** (-22 / 20))
    m.write(take, reference, under_db=24, peak_db=-1)


def notes_gaps(folder, take, reference):
    """32 kHz mono, 13 s, peak -12 dBFS, room 22 dB under: four plucked notes D3, F3, A3 and C4 of
    1.2 s at 1.0, 3.2, 5.9 and 9.1 s (1, 1.5 and 2 s of room between them, 2.7 s after); a quiet
    room: pink noise with brown noise 6 dB under it."""
    m = Mix(folder, "notes-gaps", 32000, 1, 13)
    for k, (hz, at) in enumerate(zip((146.83, 174.61, 220.0, 261.63), (1.0, 3.2, 5.9, 9.1))):
        m.place(m.sound, m.sox(f"note{k}", f"synth 1.2 pluck {hz} fade 0 1.2 0.3"), at)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"), gain=0.5)
    m.write(take, reference, under_db=22, peak_db=-12)


def bell_fan(folder, take, reference):
    """48 kHz stereo 24-bit, 20 s, peak -6 dBFS, room 26 dB under: a bell-like tone on D4 (six
    harmonic partials, the higher dying faster, 4 s to 0.9 s) struck at 2 s and at 10 s, a little
    to the right; a fan: hum of sines at 100 Hz and 150 Hz (6 dB under) with pink noise of air."""
    m = Mix(folder, "bell-fan", 48000, 2, 20)
    partials = [(293.66 * k, a, d) for k, a, d in
                ((1, 1.0, 4.0), (2, 0.6, 3.0), (3, 0.45, 2.2), (4, 0.3, 1.6), (5, 0.2, 1.2), (6, 0.12, 0.9))]
    strike = additive(m.rate, 8.0, partials, attack=0.002, release=0.5)
    for at in (2.0, 10.0):
        m.place(m.sound, strike, at, (0.8, 1.0))
    m.place(m.room, m.sox("hum100", "synth 20 sine 100"), 0.0)
    m.place(m.room, m.sox("hum150", "synth 20 sine 150"), 0.0, (0.5, 0.5))
    m.place_each(m.room, m.noise("air", "pinknoise"))
    m.write(take, reference, under_db=26, peak_db=-6, bits=24)


def chant_cafe(folder, take, reference):
    """22.05 kHz mono, 30 s, peak -20 dBFS, room 20 dB under: a chanted phrase of four held vowels
    ("ah": harmonics under formants at 700, 1150 and 2600 Hz) on G3, A3, C4 and A3, 0.8 s each with
    0.25 s between, at 4 s and again at 17 s; a cafe: 70 bursts of voice-like noise (pink noise
    band-passed to 250-3200 Hz, syllable tremolo at 3.5 to 6 Hz, 0.4 to 1.4 s long) at random
    times and levels over a band-passed murmur."""
    m = Mix(folder, "chant-cafe", 22050, 1, 30)
    vowels = {hz: additive(m.rate, 0.8, vowel_partials(hz, 4000.0), attack=0.06, release=0.12)
              for hz in (196.0, 220.0, 261.63)}
    for start in (4.0, 17.0):
        for k, hz in enumerate((196.0, 220.0, 261.63, 220.0)):
            m.place(m.sound, vowels[hz], start + 1.05 * k)
    rng = random.Random(4)
    bursts = []
    for k in range(6):
        length, low, high, rate = 0.4 + 0.2 * k, 250 + 30 * k, 2000 + 240 * k, 3.5 + 0.5 * k
        bursts.append(m.sox(f"voice{k}", f"synth {length:g} pinknoise vol 0.3 sinc {low}-{high} tremolo {rate:g} 85 "
                                         f"fade q 0.05 {length:g} 0.15"))
    for _ in range(70):
        m.place(m.room, rng.choice(bursts), rng.uniform(0.0, 28.5), [rng.uniform(0.25, 1.0)])
    m.place(m.room, m.sox("murmur", "synth 30 pinknoise vol 0.3 sinc 200-1500 tremolo 0.4 40"), 0.0, [0.35])
    m.write(take, reference, under_db=20, peak_db=-20)


def memo_phone(folder, take, reference):
    """22.05 kHz mono, 9 s, peak -9 dBFS, room 18 dB under: a phone memo: plucked E3, G3, C4 and G3
    (2 s each) at 1, 2, 3 and 4.5 s, and a hiss of white noise, both band-limited to 300-3400 Hz
    (sox sinc), with the fundamentals below the band."""
    m = Mix(folder, "memo-phone", 22050, 1, 9)
    for k, (hz, at) in enumerate(zip((164.81, 196.0, 261.63, 196.0), (1.0, 2.0, 3.0, 4.5))):
        m.place(m.sound, m.sox(f"note{k}", f"synth 2 pluck {hz} fade 0 2 0.5 sinc 300-3400"), at)
    m.place(m.room, m.sox("hiss", "synth 9 whitenoise vol 0.3 sinc 300-3400"), 0.0)
    m.write(take, reference, under_db=18, peak_db=-9)


def swell_room(folder, take, reference):
    """96 kHz stereo, 16 s, peak -3 dBFS, room 22 dB under at its loudest: a plucked chord F3 and
    C4 left, A3 and F4 right, struck at 5 s and ringing to the end; pink noise whose level swells
    18 dB and back over 12 s (-9 - 9 cos(2 pi t / 12) dB: loudest at 6 s, just after the chord)."""
    m = Mix(folder, "swell-room", 96000, 2, 16)
    for k, (hz, pan) in enumerate(((174.61, (1, 0)), (220.0, (0, 1)), (261.63, (1, 0)), (349.23, (0, 1)))):
        m.place(m.sound, m.sox(f"note{k}", f"synth 11 pluck {hz} fade 0 11 2"), 5.0, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.shape(m.room, lambda t: 10 ** ((-9.0 - 9.0 * math.cos(2 * math.pi * t / 12.0)) / 20))
    m.write(take, reference, under_db=22, peak_db=-3)


def fadeout_air(folder, take, reference):
    """44.1 kHz stereo, 20 s, peak -1.5 dBFS, room 27 dB under: a plucked chord D3 and A3 left, F#3
    and D4 right, struck at 3 s and ringing on; an air conditioner (pink noise with brown noise
    6 dB under it); the whole take faded out over its last 5 s, as an editor does."""
    m = Mix(folder, "fadeout-air", 44100, 2, 20)
    for k, (hz, pan) in enumerate(((146.83, (1, 0)), (185.0, (0, 1)), (220.0, (1, 0)), (293.66, (0, 1)))):
        m.place(m.sound, m.sox(f"note{k}", f"synth 17 pluck {hz}"), 3.0, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"), gain=0.5)
    m.write(take, reference, under_db=27, peak_db=-1.5, fade_out=5.0)


def tail40(folder, take, reference):
    """32 kHz stereo, 45 s, peak -10 dBFS, room 30 dB under: a short plucked chord A3, C#4 and E4
    (3 s, its ring faded over its last 2 s) at 2 s, then 40 s of a hall's room: pink noise with
    brown noise low-passed at 200 Hz (ventilation rumble)."""
    m = Mix(folder, "tail40", 32000, 2, 45)
    for k, (hz, pan) in enumerate(((220.0, (1.0, 0.6)), (277.18, (0.8, 0.8)), (329.63, (0.6, 1.0)))):
        m.place(m.sound, m.sox(f"note{k}", f"synth 3 pluck {hz} fade 0 3 2"), 2.0, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("rumble", "brownnoise", "lowpass 200"), gain=0.7)
    m.write(take, reference, under_db=30, peak_db=-10)


def hit3s(folder, take, reference):
    """48 kHz mono, 3 s, peak -6 dBFS, room 25 dB under: 1 s of room, then a plucked A#3 hit that
    rings for 2 s to the end; the room: pink noise and white hiss 10 dB under it."""
    m = Mix(folder, "hit3s", 48000, 1, 3)
    m.place(m.sound, m.sox("hit", "synth 2 pluck 233.08 fade 0 2 1.5"), 1.0)
    m.place(m.room, m.sox("pink", "synth 3 pinknoise"), 0.0)
    m.place(m.room, m.sox("hiss", "synth 3 whitenoise"), 0.0, [10 ** (-10 / 20)])
    m.write(take, reference, under_db=25, peak_db=-6)


def long2min(folder, take, reference):
    """22.05 kHz stereo, 120 s, peak -18 dBFS, room 28 dB under: plucked C3, E3 and G3 one second
    apart (each rings 6 s) at 30 s and again at 80 s; ventilation: pink noise low-passed at 2 kHz,
    brown noise, and a 60/120 Hz hum 20 dB under them."""
    m = Mix(folder, "long2min", 22050, 2, 120)
    for k, (hz, pan) in enumerate(((130.81, (1.0, 0.6)), (164.81, (0.8, 0.8)), (196.0, (0.6, 1.0)))):
        note = m.sox(f"note{k}", f"synth 6 pluck {hz} fade 0 6 2")
        for start in (30.0, 80.0):
            m.place(m.sound, note, start + k, pan)
    m.place_each(m.room, m.noise("vent", "pinknoise", "lowpass 2000"))
    m.place_each(m.room, m.noise("brown", "brownnoise"), gain=0.5)
    m.place(m.room, m.sox("hum", "synth 120 sine 60"), 0.0, (0.1, 0.1))
    m.place(m.room, m.sox("hum2", "synth 120 sine 120"), 0.0, (0.05, 0.05))
    m.write(take, reference, under_db=28, peak_db=-18)


def quietpad35(folder, take, reference):
    """44.1 kHz stereo 24-bit, 20 s, peak -30 dBFS (a recorder set low), room 35 dB under: a held
    tone on A2 (16 harmonics at 1/k, 0.3 s rise, 1 s release) from 4 s to 12 s, its second channel
    3 dB lower; a preamp's hiss: white noise with pink noise under it."""
    m = Mix(folder, "quietpad35", 44100, 2, 20)
    tone = additive(m.rate, 8.0, [(110.0 * k, 1.0 / k, None) for k in range(1, 17)], attack=0.3, release=1.0)
    m.place(m.sound, tone, 4.0, (1.0, 0.71))
    m.place_each(m.room, m.noise("hiss", "whitenoise"))
    m.place_each(m.room, m.noise("pink", "pinknoise"), gain=0.5)
    m.write(take, reference, under_db=35, peak_db=-30, bits=24)


def rain_plucks(folder, take, reference):
    """96 kHz mono, 10 s, peak -4 dBFS, room 23 dB under: plucked E4 at 2 s and B3 at 5 s (4 s
    each); rain: white noise high-passed at 2 kHz, pink noise low-passed at 800 Hz, and 300 drops
    (4-ms noise bursts) at random times and levels."""
    m = Mix(folder, "rain-plucks", 96000, 1, 10)
    m.place(m.sound, m.sox("e4", "synth 4 pluck 329.63 fade 0 4 1"), 2.0)
    m.place(m.sound, m.sox("b3", "synth 4 pluck 246.94 fade 0 4 1"), 5.0)
    m.place(m.room, m.sox("patter", "synth 10 whitenoise vol 0.3 highpass 2000"), 0.0)
    m.place(m.room, m.sox("wash", "synth 10 pinknoise vol 0.3 lowpass 800"), 0.0, [0.7])
    drop = m.sox("drop", "synth 0.004 whitenoise fade q 0.0005 0.004 0.0035")
    rng = random.Random(12)
    for _ in range(300):
        m.place(m.room, drop, rng.uniform(0.0, 9.99), [rng.uniform(0.05, 0.6)])
    m.write(take, reference, under_db=23, peak_db=-4)


def phone8k(folder, take, reference):
    """8 kHz mono, 12 s, peak -6 dBFS, room 21 dB under: plucked A3, C4 and E4 (2.5 s each) at 2, 4
    and 6 s, band-limited to 300-3400 Hz; a line's hiss in that band and a buzz (a 150 Hz square
    wave band-passed to 300-1000 Hz)."""
    m = Mix(folder, "phone8k", 8000, 1, 12)
    for k, (hz, at) in enumerate(zip((220.0, 261.63, 329.63), (2.0, 4.0, 6.0))):
        m.place(m.sound, m.sox(f"n{k}", f"synth 2.5 pluck {hz} fade 0 2.5 0.6 sinc 300-3400"), at)
    m.place(m.room, m.sox("hiss", "synth 12 pinknoise vol 0.3 sinc 300-3400"), 0.0)
    m.place(m.room, m.sox("buzz", "synth 12 square 150 vol 0.1 sinc 300-1000"), 0.0, [0.5])
    m.write(take, reference, under_db=21, peak_db=-6)


def hi192(folder, take, reference):
    """192 kHz stereo, 10 s, peak -2 dBFS, room 23 dB under: a plucked chord G3 and B3 left, D4 and
    G4 right, struck at 3 s and ringing on; pink noise with brown noise 3 dB under it."""
    m = Mix(folder, "hi192", 192000, 2, 10)
    for k, (hz, pan) in enumerate(((196.0, (1, 0)), (246.94, (1, 0)), (293.66, (0, 1)), (392.0, (0, 1)))):
        m.place(m.sound, m.sox(f"n{k}", f"synth 7 pluck {hz}"), 3.0, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"), gain=0.7)
    m.write(take, reference, under_db=23, peak_db=-2)


def long3min(folder, take, reference):
    """16 kHz mono, 180 s, peak -12 dBFS, room 26 dB under: one plucked chord C3, E3 and G3 at 100 s,
    ringing 12 s, in three minutes of pink noise."""
    m = Mix(folder, "long3min", 16000, 1, 180)
    for k, hz in enumerate((130.81, 164.81, 196.0)):
        m.place(m.sound, m.sox(f"n{k}", f"synth 12 pluck {hz}"), 100.0)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.write(take, reference, under_db=26, peak_db=-12)


def bowed_hvac(folder, take, reference):
    """48 kHz stereo, 25 s, peak -3 dBFS, room 21 dB under: a bowed G2 (eleven harmonics, 0.6 s
    attack, 0.8 s release) from 8 to 16 s over an air handler (brown noise, a 60 Hz hum and its third
    harmonic)."""
    m = Mix(folder, "bowed-hvac", 48000, 2, 25)
    tone = additive(m.rate, 8.0, [(98.0 * k, 1.0 / k, None) for k in range(1, 12)], attack=0.6, release=0.8)
    m.place(m.sound, tone, 8.0, (1.0, 0.8))
    m.place_each(m.room, m.noise("brown", "brownnoise"))
    m.place(m.room, m.sox("hum", "synth 25 sine 60"), 0.0, (0.3, 0.3))
    m.place(m.room, m.sox("hum3", "synth 25 sine 180"), 0.0, (0.1, 0.1))
    m.write(take, reference, under_db=21, peak_db=-3)


def swell_db(t, centre, rise, depth=20.0):
    """A gain that rises `depth` dB over `rise` seconds to 1 at `centre` and falls as fast."""
    return 10 ** ((-depth * min(1.0, abs(t - centre) / rise)) / 20)


def _hits_and_car(folder, name, take, reference, under_db):
    """Plucked D3 hits (0.6 s) at 1 s and 5 s in 8 s of 44.1 kHz mono, peak -1 dBFS; a car passing
    between them (pink and brown noise rising 20 dB from 1 s to its crest at 3 s and falling back by
    5 s), its crest `under_db` under the hits."""
    m = Mix(folder, name, 44100, 1, 8)
    for at in (1.0, 5.0):
        m.place(m.sound, m.sox("hit", "synth 0.6 pluck 146.83 fade 0 0.6 0.3"), at)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"), gain=0.8)
    m.shape(m.room, lambda t: swell_db(t, 3.0, 2.0))
    m.write(take, reference, under_db=under_db, peak_db=-1)


def hits_car(folder, take, reference):
    """44.1 kHz mono, 8 s, peak -1 dBFS, room 29 dB under at its loudest: plucked D3 hits (0.6 s)
    at 1 s and 5 s; a car passing between them (pink and brown noise rising 20 dB from 1 s to its
    crest at 3 s and falling back by 5 s)."""
    _hits_and_car(folder, "hits-car", take, reference, 29)


def whisper(folder, take, reference):
    """44.1 kHz stereo, 15 s, peak -42 dBFS (a recorder set far too low), room 24 dB under: a
    plucked chord A2, E3, A3 and C#4 struck at 2 s, over pink noise."""
    m = Mix(folder, "whisper", 44100, 2, 15)
    for k, (hz, pan) in enumerate(((110.0, (1, 1)), (164.81, (1, 0.5)), (220.0, (0.5, 1)), (277.18, (1, 1)))):
        m.place(m.sound, m.sox(f"n{k}", f"synth 13 pluck {hz}"), 2.0, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.write(take, reference, under_db=24, peak_db=-42)


def left_only(folder, take, reference):
    """48 kHz stereo, 14 s, peak -3 dBFS, room 22 dB under: plucked E3 and B3 at 3 s in the left
    channel only; pink noise in both."""
    m = Mix(folder, "left-only", 48000, 2, 14)
    for k, hz in enumerate((164.81, 246.94)):
        m.place(m.sound, m.sox(f"n{k}", f"synth 10 pluck {hz}"), 3.0, (1.0, 0.0))
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.write(take, reference, under_db=22, peak_db=-3)


def room_20_exact(folder, take, reference):
    """44.1 kHz stereo, 16 s, peak -1 dBFS, room exactly 20 dB under: a plucked chord C3, G3 and C4
    struck at 5 s and ringing on, over pink noise with white noise 10 dB under it."""
    m = Mix(folder, "room20", 44100, 2, 16)
    for k, (hz, pan) in enumerate(((130.81, (1, 0.7)), (196.0, (0.7, 1)), (261.63, (1, 1)))):
        m.place(m.sound, m.sox(f"n{k}", f"synth 11 pluck {hz}"), 5.0, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("white", "whitenoise"), gain=0.3)
    m.write(take, reference, under_db=20, peak_db=-1)


# Rooms that swell within seconds (passing cars, a truck, a train, a motorbike panning) and louder
# bursts of voices: what the judgement, by level alone, can take for the sound.
def cars_fast1s(folder, take, reference):
    """48 kHz stereo, 12 s, chord hits (0.5 s) at 2, 6, 10 s; two cars rising 20 dB within 1 s to
    crests at 4 and 8 s, 25 dB under."""
    m = Mix(folder, "cars-fast1s", 48000, 2, 12)
    for at in (2.0, 6.0, 10.0):
        for k, (hz, pan) in enumerate(((130.81, (1, 0.6)), (196.0, (0.6, 1)))):
            m.place(m.sound, m.sox(f"h{k}", f"synth 0.5 pluck {hz} fade 0 0.5 0.2"), at, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"), gain=0.8)
    m.shape(m.room, lambda t: max(swell_db(t, 4.0, 1.0), swell_db(t, 8.0, 1.0)))
    m.write(take, reference, under_db=25, peak_db=-1)


def car_slow4s(folder, take, reference):
    """44.1 kHz mono, 16 s, a 3-s note at 2 s and at 11 s; a car rising 20 dB over 4 s to 7 s,
    27 dB under."""
    m = Mix(folder, "car-slow4s", 44100, 1, 16)
    for at in (2.0, 11.0):
        m.place(m.sound, m.sox("n", "synth 3 pluck 220 fade 0 3 0.5"), at)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"))
    m.shape(m.room, lambda t: swell_db(t, 7.0, 4.0))
    m.write(take, reference, under_db=27, peak_db=-3)


def truck_22(folder, take, reference):
    """32 kHz mono, 10 s, a 0.3-s hit at 1.5 s and another at 8.5 s; a truck rising 25 dB over
    3 s to 5 s, its crest 22 dB under."""
    m = Mix(folder, "truck22", 32000, 1, 10)
    for at in (1.5, 8.5):
        m.place(m.sound, m.sox("hit", "synth 0.3 pluck 110 fade 0 0.3 0.15"), at)
    m.place_each(m.room, m.noise("brown", "brownnoise"))
    m.place_each(m.room, m.noise("pink", "pinknoise"), gain=0.4)
    m.shape(m.room, lambda t: swell_db(t, 5.0, 3.0, 25.0))
    m.write(take, reference, under_db=22, peak_db=-2)


def cafe_loud(folder, take, reference):
    """44.1 kHz stereo, 20 s, a sung vowel (A3, 3 s) at 8 s; a cafe's murmur with bursts of
    voices 15 dB over it throughout, 24 dB under."""
    m = Mix(folder, "cafe-loud", 44100, 2, 20)
    vowel = additive(m.rate, 3.0, vowel_partials(220.0, 4000.0), attack=0.08, release=0.3)
    m.place(m.sound, vowel, 8.0, (1.0, 0.9))
    murmur = m.noise("murmur", "pinknoise", "sinc 200-3000 tremolo 5 40")
    m.place_each(m.room, murmur)
    rng = random.Random(7)
    for k in range(5):
        length = 0.5 + 0.25 * k
        burst = m.sox(f"b{k}", f"synth {length:g} pinknoise vol 0.3 sinc {260 + 40 * k}-{2200 + 300 * k} "
                               f"tremolo {4 + 0.5 * k:g} 80 fade q 0.05 {length:g} 0.2")
        for _ in range(8):
            at = rng.uniform(0.0, 19.0)
            m.place(m.room, burst, at, (rng.uniform(0.3, 1.0) * 5.6, rng.uniform(0.3, 1.0) * 5.6))
    m.write(take, reference, under_db=24, peak_db=-2)


def train_96k(folder, take, reference):
    """96 kHz mono, 15 s, a chord at 1 s ringing 10 s; a train passing twice, rising 20 dB within
    2 s to crests at 5 and 11 s, 30 dB under."""
    m = Mix(folder, "train96", 96000, 1, 15)
    for k, hz in enumerate((146.83, 220.0, 293.66)):
        m.place(m.sound, m.sox(f"n{k}", f"synth 10 pluck {hz}"), 1.0)
    m.place_each(m.room, m.noise("brown", "brownnoise"))
    m.place_each(m.room, m.noise("pink", "pinknoise"), gain=0.5)
    m.shape(m.room, lambda t: max(swell_db(t, 5.0, 2.0), swell_db(t, 11.0, 2.0)))
    m.write(take, reference, under_db=30, peak_db=-1)


def knocks_car16k(folder, take, reference):
    """16 kHz mono, 9 s, pitched knocks (0.15 s) at 1, 4.5 and 8 s; a car rising 20 dB in 1.5 s
    to its crest at 2.8 s, 26 dB under."""
    m = Mix(folder, "knocks-car", 16000, 1, 9)
    for at in (1.0, 4.5, 8.0):
        m.place(m.sound, m.sox("k", "synth 0.15 pluck 196 fade 0 0.15 0.08"), at)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.shape(m.room, lambda t: swell_db(t, 2.8, 1.5))
    m.write(take, reference, under_db=26, peak_db=-1)


def car_at_start(folder, take, reference):
    """48 kHz stereo, 12 s: the take opens as a car passes (its crest at 0.5 s, falling 20 dB by
    2.5 s), then a chord at 3 s ringing 6 s; 24 dB under."""
    m = Mix(folder, "car-start", 48000, 2, 12)
    for k, (hz, pan) in enumerate(((164.81, (1, 0.7)), (246.94, (0.7, 1)), (329.63, (1, 1)))):
        m.place(m.sound, m.sox(f"n{k}", f"synth 6 pluck {hz}"), 3.0, pan)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"), gain=0.7)
    m.shape(m.room, lambda t: swell_db(t, 0.5, 2.0))
    m.write(take, reference, under_db=24, peak_db=-1)


def motorbike_pan(folder, take, reference):
    """44.1 kHz stereo, 10 s, hits (0.6 s) at 1 and 6 s; a motorbike rising 22 dB within 1.5 s to
    3.5 s, panning from the left to the right channel, 28 dB under."""
    m = Mix(folder, "motorbike", 44100, 2, 10)
    for at in (1.0, 6.0):
        m.place(m.sound, m.sox("hit", "synth 0.6 pluck 130.81 fade 0 0.6 0.3"), at)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place(m.room, m.sox("engine", "synth 10 sawtooth 90 vol 0.2 lowpass 800"), 0.0, (0.3, 0.3))
    for c, channel in enumerate(m.room):
        pan = lambda t, c=c: (1.0 - min(1.0, max(0.0, (t - 2.0) / 3.0))) if c == 0 else min(1.0, max(0.0, (t - 2.0) / 3.0))
        channel[:] = [v * swell_db(i / m.rate, 3.5, 1.5, 22.0) * (0.2 + 0.8 * pan(i / m.rate)) for i, v in enumerate(channel)]
    m.write(take, reference, under_db=28, peak_db=-1)


def hits_car_35(folder, take, reference):
    """44.1 kHz mono, 8 s, the passing car of hits-car with its crest 35 dB under the hits."""
    _hits_and_car(folder, "hits-car35", take, reference, 35)


def long_cars(folder, take, reference):
    """22.05 kHz mono, 60 s, a phrase of four plucked notes at 20 s (6 s); cars passing every 7 s,
    each rising 18 dB within 1.5 s, 23 dB under."""
    m = Mix(folder, "long-cars", 22050, 1, 60)
    for k, (hz, at) in enumerate(zip((196.0, 246.94, 293.66, 392.0), (20.0, 21.5, 23.0, 24.5))):
        m.place(m.sound, m.sox(f"n{k}", f"synth 2 pluck {hz} fade 0 2 0.4"), at)
    m.place_each(m.room, m.noise("pink", "pinknoise"))
    m.place_each(m.room, m.noise("brown", "brownnoise"))
    m.shape(m.room, lambda t: max(swell_db(t, c, 1.5, 18.0) for c in range(3, 60, 7)))
    m.write(take, reference, under_db=23, peak_db=-3)


# ---------------------------------------------------------------------------------------------
# The take list

@dataclass
class Take:
    name: str
    group: str  # noisy (the chord in a near room), floor (takes over a low floor), other, swells
    reference: str
    fundamentals: tuple
    builder: Optional[Callable] = None  # a new take's maker; sox commands make the others
    note: str = ""

    def how(self):
        text = " ".join(self.builder.__doc__.split()) if self.builder else self.note
        commands = [c for c in sox_chain(self.name)]
        commands += [c for c in sox_chain(self.reference) if c not in commands]
        if commands:
            text += (" Reference: " if self.builder else " ") + "; ".join(commands)
        return text.strip()

    def make(self, folder):
        if self.reference in SOX_FILES:
            make_sox_file(folder, self.reference)
        if not self.builder:
            make_sox_file(folder, self.name)
        elif not ((folder / self.name).exists() and (folder / self.reference).exists()):
            self.builder(folder, folder / self.name, folder / self.reference)


def swell(folder, take, reference):
    """The 14-s chord 6 s into 20 s of pink noise whose level follows -70 + 9 sin(2 pi 0.35 t) +
    3 sin(2 pi 1.3 t + 1) dB RMS, the chord at its own level; made in python from the chord
    (c14p6.wav) and unit pink noise (sox -R -n -r 44100 -c 2 -b 16 p20.wav synth 20 pinknoise
    norm -1), scaled sample by sample."""
    make_sox_file(folder, "p20.wav")
    rate, chord = read_wav(reference)
    _, pink = read_wav(folder / "p20.wav")
    n = len(pink[0])
    pink_rms_db = 10 * math.log10(sum(sum(map(float.__mul__, c, c)) for c in pink) / (n * len(pink)))
    gains = [10 ** ((-70 + 9 * math.sin(2 * math.pi * 0.35 * t) + 3 * math.sin(2 * math.pi * 1.3 * t + 1)
                     - pink_rms_db) / 20) for t in (i / rate for i in range(n))]
    mixed = [[g * p + s for g, p, s in zip(gains, pc, sc + [0.0] * (n - len(sc)))] for pc, sc in zip(pink, chord)]
    write_wav(take, rate, mixed, 16)


TAKES = [
    Take("noisy.wav", "noisy", "c14p.wav", CHORD_HZ, note="The chord 4 s into 18 s of pink noise:"),
    Take("noisy32.wav", "noisy", "c14p.wav", CHORD_HZ, note="The same over pink noise 6 dB louder:"),
] + [
    Take(f"noisy-{u}db.wav", "noisy", "c14p.wav", CHORD_HZ, note=f"The same with the room set {u} dB under:")
    for u in (20, 25, 28, 32)
] + [
    Take("minute.wav", "floor", "c30p.wav", CHORD_HZ),
    Take("minute0.wav", "floor", "c30z.wav", CHORD_HZ),
    Take("phrase.wav", "floor", "notes.wav", PHRASE_HZ),
    Take("late.wav", "floor", "c14p6.wav", CHORD_HZ),
    Take("room.wav", "floor", "c20.wav", CHORD_HZ),
    Take("first.wav", "floor", "c14.wav", CHORD_HZ),
    Take("c30.wav", "floor", "c30.wav", CHORD_HZ, note="No added room, its own reference:"),
    Take("faded.wav", "floor", "faded.ref.wav", CHORD_HZ),
    Take("swell.wav", "floor", "c14p6.wav", CHORD_HZ, swell),
] + [
    Take(f"{builder.__name__.replace('_', '-')}.wav", "other", f"{builder.__name__.replace('_', '-')}.ref.wav",
         hz, builder)
    for builder, hz in (
        (guitar_traffic, (110.0, 146.83, 196.0, 246.94)),
        (notes_gaps, (146.83, 174.61, 220.0, 261.63)),
        (bell_fan, (293.66,)),
        (chant_cafe, (196.0, 220.0, 261.63)),
        (memo_phone, (164.81, 196.0, 261.63)),
        (swell_room, (174.61, 220.0, 261.63, 349.23)),
        (fadeout_air, (146.83, 185.0, 220.0, 293.66)),
        (tail40, (220.0, 277.18, 329.63)),
        (hit3s, (233.08,)),
        (long2min, (130.81, 164.81, 196.0)),
        (quietpad35, (110.0,)),
        (rain_plucks, (246.94, 329.63)),
        (phone8k, (220.0, 261.63, 329.63)),
        (hi192, (196.0, 246.94, 293.66, 392.0)),
        (long3min, (130.81, 164.81, 196.0)),
        (bowed_hvac, (98.0,)),
        (hits_car, (146.83,)),
        (whisper, (110.0, 164.81, 220.0, 277.18)),
        (left_only, (164.81, 246.94)),
        (room_20_exact, (130.81, 196.0, 261.63)),
    )
] + [
    Take(f"{builder.__name__.replace('_', '-')}.wav", "swells", f"{builder.__name__.replace('_', '-')}.ref.wav",
         hz, builder)
    for builder, hz in (
        (cars_fast1s, (130.81, 196.0)),
        (car_slow4s, (220.0,)),
        (truck_22, (110.0,)),
        (cafe_loud, (220.0,)),
        (train_96k, (146.83, 220.0, 293.66)),
        (knocks_car16k, (196.0,)),
        (car_at_start, (164.81, 246.94, 329.63)),
        (motorbike_pan, (130.81,)),
        (hits_car_35, (146.83,)),
        (long_cars, (196.0, 246.94, 293.66, 392.0)),
    )
]


def takes_help():
    lines = ["takes (in the takes folder; 44.1 kHz, 16 bits unless said; the other takes' parts are made at",
             "full scale and mixed at the gains named, peak against peak, then the room is set the dB named",
             "under the sound, loudest second against loudest second):"]
    for take in TAKES:
        lines.append(f"  {take.name} [{take.group}] reference {take.reference}, fundamentals "
                     f"{','.join(f'{f:g}' for f in take.fundamentals)}:")
        lines += textwrap.wrap(take.how(), 100, initial_indent="      ", subsequent_indent="      ")
    return "\n".join(lines)


def measured_under(folder, takes):
    """Each take's room under its sound in dB, kept in measured.json beside the takes until a file
    changes (reading a long take in python takes seconds)."""
    store = folder / "measured.json"
    known = json.loads(store.read_text()) if store.exists() else {}
    changed = False
    for take in takes:
        stamp = [os.stat(folder / f).st_mtime_ns for f in (take.name, take.reference)]
        entry = known.get(take.name)
        if entry is None or entry["stamp"] != stamp:
            under = room_under_sound_db(folder / take.name, folder / take.reference)
            known[take.name] = {"stamp": stamp, "under_db": under if math.isfinite(under) else None}
            changed = True
    if changed:
        store.write_text(json.dumps(known, indent=1))
    return {take.name: known[take.name]["under_db"] for take in takes}


# ---------------------------------------------------------------------------------------------
# Rendering through the bench

def file_hash(path):
    digest = hashlib.sha1()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()[:12]


def parse_bench_output(text, source, table_path):
    """Renders by id from the bench's stdout and stderr, written to one stream in order: the engine's
    log of a render (which holds the out-of-reach line) comes before the render's row. The table,
    where the bench got to write it, gives the levels and share to more digits than the rows."""
    table = {}
    if table_path.exists():
        with open(table_path, newline="") as f:
            for row in csv.DictReader(f, delimiter="\t"):
                table[row["id"]] = row
    renders, out_of_reach = {}, False
    prefix = "file:" + source + " "
    for line in text.splitlines():
        if OUT_OF_REACH_LINE in line:
            out_of_reach = True
            continue
        if not line.startswith(prefix):
            continue
        rest = line[len(prefix):]
        failed = re.match(r"(\S+): render failed \((-?\d+)\)", rest)
        tokens = rest.split()
        if failed:
            name, code, kind = failed.group(1), int(failed.group(2)), "?"
        elif len(tokens) >= 5 and tokens[3:6] == ["refused", "as", "silent"]:
            name, code, kind = tokens[1], SILENT_CODE, tokens[0]
        elif len(tokens) >= 20:
            name, code, kind = tokens[1], 0, tokens[0]
        else:
            continue
        record = {"id": name.split("@")[0], "kind": kind, "code": code, "out_of_reach": out_of_reach,
                  "lufs": None, "tp": None, "share": None, "checksum": None}
        out_of_reach = False
        if code == 0:
            row = table.get(name)
            if row:
                record["lufs"] = max(float(row["I_L_own"]), float(row["I_R_own"]))
                record["tp"] = max(float(row["TP_L_own"]), float(row["TP_R_own"]))
                record["share"] = float(row["share_near_harmonics"])
            else:
                record["lufs"], record["tp"], record["share"] = float(tokens[3]), float(tokens[4]), float(tokens[-2])
            record["checksum"] = tokens[-1]
        renders[record["id"]] = record
    return renders


def run_bench(bench, wav, fundamentals, seed, out_dir, only=None):
    out_dir.mkdir(parents=True, exist_ok=True)
    table = out_dir / "loudness.tsv"
    if table.exists():
        table.unlink()
    command = [str(bench), *RENDER_ARGS, "--sources", f"file:{wav}", "--seeds", str(seed),
               "--share", ",".join(f"{f:g}" for f in fundamentals), "--out", str(out_dir)]
    if only:
        command += ["--only", only]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = done.stdout.decode(errors="replace")
    (out_dir / (f"log-{only}.txt" if only else "log.txt")).write_text(text)
    return parse_bench_output(text, str(wav), table), done.returncode


def render_file(bench, bench_key, work, wav, fundamentals, seed):
    """The 42 renders of a file at a seed, from the cache where this binary already made them."""
    harmonics = hashlib.sha1(",".join(f"{f:g}" for f in fundamentals).encode()).hexdigest()[:6]
    key = f"{wav.stem}-{file_hash(wav)}-{harmonics}-seed{seed}"
    cached = work / bench_key / f"{key}.json"
    if cached.exists():
        return json.loads(cached.read_text()), 0.0
    began = time.monotonic()
    out_dir = work / bench_key / key
    renders, code = run_bench(bench, wav, fundamentals, seed, out_dir)
    if len(renders) < len(ALL_IDS):
        # The bench stops at the first render that fails with a code other than "silent" (or
        # dies): the ids it did not reach render one at a time, and one that still gives nothing
        # counts as refused with the process's exit status.
        for name in ALL_IDS:
            if name not in renders:
                more, status = run_bench(bench, wav, fundamentals, seed, out_dir, only=name)
                renders.update(more)
                renders.setdefault(name, {"id": name, "kind": "?", "code": status or -1, "out_of_reach": False,
                                          "lufs": None, "tp": None, "share": None, "checksum": None})
    if not renders:
        raise RuntimeError(f"{bench} rendered nothing of {wav} at seed {seed} (exit {code}); see {out_dir}")
    cached.write_text(json.dumps(renders))
    return renders, time.monotonic() - began


def render_all(bench, bench_key, work, requests, jobs, label):
    """Renders every (wav, fundamentals, seed) asked, jobs processes at a time."""
    results = {}
    if not requests:
        return results
    # Longest files first, so that the last to finish are short ones.
    requests = sorted(requests, key=lambda r: -r[0].stat().st_size)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = {pool.submit(render_file, bench, bench_key, work, wav, hz, seed): (wav, seed)
                   for wav, hz, seed in requests}
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            wav, seed = futures[future]
            renders, seconds = future.result()
            results[(wav, seed)] = renders
            took = f"{seconds:.0f} s" if seconds else "kept from an earlier run"
            print(f"  {label} {done}/{len(futures)}: {wav.name} seed {seed}, {len(renders)} renders, {took}",
                  flush=True)
    return results


# ---------------------------------------------------------------------------------------------
# Judging, the summary, the table and the comparison

def judge(render, holding, reference_share):
    """The verdict by the bounds: "ok", "refused", or "off level" and/or "lost"."""
    if render["code"] != 0:
        return "refused"
    faults = []
    on_level = (abs(render["lufs"] - TARGET_LUFS) <= LUFS_TOLERANCE and
                render["tp"] <= PEAK_LIMIT_DB + METER_SLACK_DB)
    if not on_level and not render["out_of_reach"]:
        faults.append("off level")
    if render["id"] in holding and render["share"] < SHARE_BOUND:
        if reference_share is None or render["share"] < REFERENCE_FRACTION * reference_share:
            faults.append("lost")
    return "+".join(faults) or "ok"


def cell(value, form="{:.3f}"):
    return "-" if value is None else form.format(value)


def summarise(takes, rows, under):
    print(f"\n{'take':24} {'under':>6} {'renders':>7} {'refused':>7} {'off lvl':>7} {'lost':>5} "
          f"{'worst LU':>8} {'low hold':>8}")
    totals = [0, 0, 0, 0]
    for take in takes:
        mine = [r for r in rows if r["take"] == take.name]
        if not mine:
            continue
        counts = [len(mine), sum(r["verdict"] == "refused" for r in mine),
                  sum("off level" in r["verdict"] for r in mine), sum("lost" in r["verdict"] for r in mine)]
        totals = [a + b for a, b in zip(totals, counts)]
        levels = [abs(r["lufs"] - TARGET_LUFS) for r in mine if r["lufs"] is not None]
        held = [r["share"] for r in mine if r["holding"] and r["share"] is not None]
        print(f"{take.name:24} {cell(under.get(take.name), '{:.1f}'):>6} {counts[0]:7} {counts[1]:7} {counts[2]:7} "
              f"{counts[3]:5} {cell(max(levels) if levels else None, '{:.2f}'):>8} "
              f"{cell(min(held) if held else None, '{:.2f}'):>8}")
    print(f"{'all':24} {'':>6} {totals[0]:7} {totals[1]:7} {totals[2]:7} {totals[3]:5}")
    print("under: the room's loudest second under the sound's, dB; worst LU: the louder channel's farthest "
          "from -16 LUFS (out-of-reach renders included); low hold: the lowest share of a holding id")
    return totals


COLUMNS = ["take", "id", "kind", "seed", "verdict", "share", "reference_share", "lufs", "true_peak",
           "out_of_reach", "code", "checksum"]


def write_table(path, rows):
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w", newline="") as f:
        out = csv.writer(f, delimiter="\t", lineterminator="\n")
        out.writerow(COLUMNS)
        for r in rows:
            out.writerow([r["take"], r["id"], r["kind"], r["seed"], r["verdict"], cell(r["share"], "{:.4f}"),
                          cell(r["reference_share"], "{:.4f}"), cell(r["lufs"], "{:.3f}"), cell(r["tp"], "{:.3f}"),
                          int(r["out_of_reach"]), r["code"], r["checksum"] or "-"])


def compare(old_path, rows):
    with open(old_path, newline="") as f:
        old = {(r["take"], r["id"], r["seed"]): r for r in csv.DictReader(f, delimiter="\t")}
    worse, better, changed, both = [], {}, {}, {}
    for r in rows:
        before = old.get((r["take"], r["id"], str(r["seed"])))
        if before is None:
            continue
        both[r["take"]] = both.get(r["take"], 0) + 1
        if before["verdict"] == "ok" and r["verdict"] != "ok":
            worse.append((r, before))
        if before["verdict"] != "ok" and r["verdict"] == "ok":
            better[r["take"]] = better.get(r["take"], 0) + 1
        if before["checksum"] != (r["checksum"] or "-"):
            changed[r["take"]] = changed.get(r["take"], 0) + 1
    print(f"\nagainst {old_path}: {sum(both.values())} renders in both tables")
    print(f"held before, failing now: {len(worse)}")
    for r, before in worse:
        print(f"  {r['take']} {r['id']} seed {r['seed']}: {r['verdict']} (share {cell(r['share'], '{:.2f}')}, "
              f"reference {cell(r['reference_share'], '{:.2f}')}, {cell(r['lufs'], '{:.2f}')} LUFS, "
              f"{cell(r['tp'], '{:.2f}')} dBTP); before: share {before['share']}, {before['lufs']} LUFS")
    print(f"{'take':24} {'renders':>7} {'changed':>7} {'now held':>8}")
    for take in both:
        print(f"{take:24} {both[take]:7} {changed.get(take, 0):7} {better.get(take, 0):8}")
    print("changed: renders whose samples differ; now held: renders that failed before and hold now")
    return len(worse)


# ---------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0], epilog=takes_help(),
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", help="a bench_loudness binary")
    parser.add_argument("--seeds", default="1,2,3,4")
    parser.add_argument("--jobs", type=int, default=4, help="bench processes at once (each renders two channels "
                        "in parallel)")
    parser.add_argument("--takes-dir", type=Path, default=REPO / "build" / "noisy-takes" / "takes")
    parser.add_argument("--work", type=Path, default=REPO / "build" / "noisy-takes" / "runs",
                        help="kept bench results, by binary and file")
    parser.add_argument("--out", type=Path, help="the table of every render (default: beside --work, named after "
                        "the binary)")
    parser.add_argument("--takes", default="", help="takes by file name (noisy.wav) or groups (noisy, floor, other, swells) to run; all by default")
    parser.add_argument("--ids", default="", help="judge and report these ids only (all 42 still render)")
    parser.add_argument("--compare", type=Path, help="a table written by an earlier run, on another build")
    parser.add_argument("--all-references", action="store_true", help="render every reference at every seed")
    parser.add_argument("--make-only", action="store_true", help="make the takes, print their room level, stop")
    args = parser.parse_args()

    wanted = [w for w in args.takes.split(",") if w]
    takes = [t for t in TAKES if not wanted or t.name in wanted or t.group in wanted]
    if not takes:
        parser.error(f"no take matches {args.takes}")
    folder = args.takes_dir
    folder.mkdir(parents=True, exist_ok=True)
    for take in takes:
        take.make(folder)
    under = measured_under(folder, takes)
    print("takes, the room's loudest second under the sound's:")
    for take in takes:
        level = under[take.name]
        print(f"  {take.name:24} {'no room' if level is None else f'{level:5.1f} dB'}  (reference {take.reference})")
    if args.make_only:
        return 0
    if not args.bench:
        parser.error("--bench is needed to render")

    bench = Path(args.bench).resolve()
    bench_key = f"{bench.name}-{file_hash(bench)}"
    seeds = [int(s) for s in args.seeds.split(",") if s]
    holding = holding_ids()
    only_ids = {i for i in args.ids.split(",") if i}
    out = args.out or args.work / f"{bench.name}.tsv"

    print(f"\nrendering {len(takes)} takes at seeds {args.seeds} through {bench} ({args.jobs} at once)")
    take_requests = [(folder / t.name, t.fundamentals, s) for t in takes for s in seeds]
    rendered = render_all(bench, bench_key, args.work, take_requests, args.jobs, "take")

    # A reference matters only where a holding id's render of its take reads under the share bound.
    needed = []
    for take in takes:
        for seed in seeds:
            renders = rendered[(folder / take.name, seed)].values()
            low = any(r["id"] in holding and r["code"] == 0 and r["share"] < SHARE_BOUND for r in renders)
            request = (folder / take.reference, take.fundamentals, seed)
            if (low or args.all_references) and request not in needed:
                needed.append(request)
    needed = [r for r in needed if (r[0], r[2]) not in rendered]
    rendered.update(render_all(bench, bench_key, args.work, needed, args.jobs, "reference"))

    rows = []
    for take in takes:
        for seed in seeds:
            references = rendered.get((folder / take.reference, seed), {})
            for render in rendered[(folder / take.name, seed)].values():
                if only_ids and render["id"] not in only_ids:
                    continue
                reference = references.get(render["id"])
                reference_share = None
                if reference is not None:
                    reference_share = reference["share"] if reference["code"] == 0 else 0.0
                rows.append({**render, "take": take.name, "seed": seed, "holding": render["id"] in holding,
                             "reference_share": reference_share,
                             "verdict": judge(render, holding, reference_share)})
    totals = summarise(takes, rows, under)
    write_table(out, rows)
    print(f"table: {out}")
    if args.compare:
        compare(args.compare, rows)
    return 3 if sum(totals[1:]) else 0


if __name__ == "__main__":
    sys.exit(main())
