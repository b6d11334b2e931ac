#!/usr/bin/env python3
"""multimon-ng's DTMF decoder as a detector of the suite: takes the inputs of `dtmf2 decode`
and prints its JSON document. multimon-ng reads 22050 Hz mono and prints keys without times, so
channels are averaged, the rate is converted, and every event has null times: the suite scores
it on the order of its keys alone.
  multimon.py FILE...
  multimon.py --rate HZ --channels N [--block N] -
"""

import json
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))

from corpus import resample  # noqa: E402
from signals import read_wav  # noqa: E402

RATE = 22050


def keys_of(rate, frames):
    mono = frames.astype(np.float64).mean(axis=1)
    pcm = np.clip(np.round(resample(mono, rate, RATE)), -32768, 32767).astype("<i2")
    proc = subprocess.run([shutil.which("multimon-ng") or "multimon-ng", "-q", "-c", "-a", "DTMF", "-t", "raw", "-"],
                          input=pcm.tobytes(), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise RuntimeError(proc.stderr.decode("utf-8", "replace").strip())
    return [line.split(":", 1)[1].strip() for line in proc.stdout.decode().splitlines() if line.startswith("DTMF:")]


def main(argv):
    rate, channels, inputs = 8000, 1, []
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg in ("--rate", "--channels", "--block", "--format", "-j", "--jobs"):
            if i + 1 >= len(argv):
                return 2
            if arg == "--rate":
                rate = int(argv[i + 1])
            elif arg == "--channels":
                channels = int(argv[i + 1])
            i += 2
            continue
        if arg != "--events":
            inputs.append(arg)
        i += 1
    files, status = [], 0
    for name in inputs:
        try:
            if name == "-":
                data = np.frombuffer(sys.stdin.buffer.read(), dtype="<i2")
                frames, file_rate = data[:len(data) // channels * channels].reshape(-1, channels), rate
            else:
                file_rate, frames = read_wav(name)
            keys = keys_of(file_rate, frames)
            files.append({"file": name, "seconds": len(frames) / float(file_rate), "keys": "".join(keys),
                          "events": [{"key": k, "start": None, "end": None} for k in keys]})
        except (OSError, ValueError, RuntimeError) as error:
            files.append({"file": name, "error": str(error)})
            status = 1
    json.dump({"files": files}, sys.stdout)
    sys.stdout.write("\n")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
