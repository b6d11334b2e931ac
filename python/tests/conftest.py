"""Shared fixtures: the dtmf2 tool the module must agree with, and recordings made by it."""

import json
import os
import struct
import subprocess
import threading
import time
import wave

import numpy as np
import pytest


@pytest.fixture(scope="session")
def dtmf2():
    path = os.environ.get("DTMF2")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("DTMF2 must name the dtmf2 binary (CTest sets it)")
    return path


def run_tool(dtmf2, *args, check=True):
    completed = subprocess.run([dtmf2, *args], capture_output=True, text=True)
    if check and completed.returncode != 0:
        raise AssertionError("dtmf2 %s failed: %s" % (" ".join(args), completed.stderr))
    return completed


def tool_files(dtmf2, *args):
    """dtmf2 decode --format json: the record of each file, by name."""
    completed = run_tool(dtmf2, "decode", "--format", "json", *args, check=False)
    return {f["file"]: f for f in json.loads(completed.stdout)["files"]}


def tool_json(dtmf2, *args):
    """The files dtmf2 decoded to their end: {file: (keys, seconds, [(key, start, end), ...])}."""
    return {name: (f["keys"], f["seconds"], [(e["key"], e["start"], e["end"]) for e in f["events"]])
            for name, f in tool_files(dtmf2, *args).items() if "error" not in f}


def write_wav(path, samples, rate):
    """Writes int16 samples (1-D mono, or frames x channels) as a 16-bit WAV."""
    samples = np.asarray(samples, dtype="<i2")
    channels = 1 if samples.ndim == 1 else samples.shape[1]
    with wave.open(str(path), "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(samples.tobytes())


def write_wav_as(path, samples, rate, fmt):
    """Writes 1-D samples as a mono WAV of another sample format: "u8", "s24" (from int32 holding
    24-bit values), "s32", "f32" or "f64"."""
    tag, width, data = {
        "u8": (1, 1, lambda: np.asarray(samples, np.uint8).tobytes()),
        "s24": (1, 3, lambda: np.asarray(samples, "<i4").view(np.uint8).reshape(-1, 4)[:, :3].tobytes()),
        "s32": (1, 4, lambda: np.asarray(samples, "<i4").tobytes()),
        "f32": (3, 4, lambda: np.asarray(samples, "<f4").tobytes()),
        "f64": (3, 8, lambda: np.asarray(samples, "<f8").tobytes()),
    }[fmt]
    payload = data()
    fmt_chunk = struct.pack("<HHIIHH", tag, 1, rate, rate * width, width, width * 8)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt_chunk) + 8 + len(payload)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk)
        out.write(b"data" + struct.pack("<I", len(payload)) + payload)


def read_wav(path):
    with wave.open(str(path), "rb") as wav:
        samples = np.frombuffer(wav.readframes(wav.getnframes()), dtype="<i2")
        channels = wav.getnchannels()
    return samples if channels == 1 else samples.reshape(-1, channels)


def ticks_during(call):
    """How often a Python thread ticking every millisecond ran while `call()` did."""
    stamps = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            stamps.append(time.monotonic())
            time.sleep(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    try:
        began = time.monotonic()
        call()
        ended = time.monotonic()
    finally:
        stop.set()
        ticker.join()
    return sum(began < stamp < ended for stamp in stamps)


def rounded(presses):
    """Presses as dtmf2 prints them, to the millisecond."""
    return [(p.key, float("%.3f" % p.start), float("%.3f" % p.end)) for p in presses]

