"""Independent checks of the files the program writes: stream layout and length through ffprobe,
loudness and true peak per channel through ffmpeg's EBU R128 meter, and decoded samples."""

import json
import re
import subprocess


def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    info = json.loads(out)
    stream = next(s for s in info["streams"] if s["codec_type"] == "audio")
    return {
        "format": info["format"]["format_name"],
        "codec": stream["codec_name"],
        "channels": int(stream["channels"]),
        "rate": int(stream["sample_rate"]),
        "seconds": float(stream.get("duration") or info["format"]["duration"]),
    }


def decoded_seconds(path):
    """The length of what the file decodes to, counted in samples rather than read from a header."""
    raw = decode(path, rate=None)
    info = probe(path)
    return len(raw) / 4 / info["channels"] / info["rate"]


def decode(path, rate=None):
    """The file's samples as 32-bit float little-endian bytes, channels interleaved."""
    args = ["ffmpeg", "-v", "error", "-i", path, "-f", "f32le", "-acodec", "pcm_f32le"]
    if rate:
        args += ["-ar", str(rate)]
    return subprocess.run(args + ["-"], check=True, capture_output=True).stdout


def channel_loudness(path, channel):
    """(integrated loudness in LUFS, true peak in dBTP) of one channel measured on its own."""
    out = subprocess.run(
        ["ffmpeg", "-nostats", "-v", "info", "-i", path, "-af", f"pan=mono|c0=c{channel},ebur128=peak=true",
         "-f", "null", "-"], capture_output=True, text=True).stderr
    summary = out[out.rfind("Summary:"):]
    loudness = re.search(r"I:\s+(-?[\d.]+|-inf) LUFS", summary)
    peak = re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary)
    if not loudness or not peak:
        raise RuntimeError(f"no loudness summary for {path}: {out[-500:]}")
    return float(loudness.group(1)), float(peak.group(1))
