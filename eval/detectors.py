"""Running a detector's command line over the suite's files.

A detector is any program that takes the options and inputs of `dtmf2 decode` after its own
arguments and prints the JSON document of `dtmf2 decode --format json --events` (each event's `channel` and
`channels`, counted from 1, are optional):
  files:  COMMAND FILE...                                    (several files per run)
  live:   COMMAND --rate HZ --channels N --block ELEMENTS -  (raw 16-bit samples on standard input)
"""

import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from signals import read_wav

FILES_PER_RUN = 16
# dtmf2's JSON counts channels from 1, as its --channel does; the truth counts them from 0.
CHANNEL_BASE = 1


class DetectorError(RuntimeError):
    pass


def builtin_detectors(dtmf2, peer):
    """The detectors the suite knows by name."""
    decode = [dtmf2, "decode", "--format", "json", "--events", "-j", "1"]
    return {
        "default": decode,
        "literal": decode + ["--literal"],
        "dtmf_rx": [peer],
        "multimon": [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "multimon.py")],
    }


def parse_detector(choice, known):
    """NAME (a known detector) or NAME=COMMAND LINE."""
    if "=" in choice:
        name, command = choice.split("=", 1)
        return name, shlex.split(command)
    if choice not in known:
        raise DetectorError("unknown detector %r (known: %s; or NAME=COMMAND)" % (choice, ", ".join(known)))
    return choice, known[choice]


def _run(command, stdin_bytes=None):
    proc = subprocess.run(command, input=stdin_bytes, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise DetectorError("%s exited with %d: %s" % (" ".join(command), proc.returncode,
                                                       proc.stderr.decode("utf-8", "replace").strip()[:500]))
    try:
        return json.loads(proc.stdout.decode("utf-8"))["files"]
    except (ValueError, KeyError) as error:
        raise DetectorError("%s printed no JSON document: %s" % (" ".join(command), error))


def _events(entry, name):
    if "error" in entry:
        raise DetectorError("%s: %s" % (name, entry["error"]))
    def time(value):
        return None if value is None else float(value)

    def event(e):
        out = {"key": e["key"], "start": time(e["start"]), "end": time(e["end"])}
        if e.get("channel") is not None:
            out["channel"] = int(e["channel"]) - CHANNEL_BASE
        if e.get("channels"):
            out["channels"] = [int(c) - CHANNEL_BASE for c in e["channels"]]
        return out

    return [event(e) for e in entry["events"]]


def decode_files(command, paths, jobs):
    """{path: events} for every file, decoded in batches on `jobs` processes."""
    batches = [paths[i:i + FILES_PER_RUN] for i in range(0, len(paths), FILES_PER_RUN)]

    def run_batch(batch):
        entries = _run(command + list(batch))
        if len(entries) != len(batch):
            raise DetectorError("%s reported %d files for %d" % (command[0], len(entries), len(batch)))
        return {path: _events(entry, path) for path, entry in zip(batch, entries)}

    out = {}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for result in pool.map(run_batch, batches):
            out.update(result)
    return out


def block_elements(mode, rate, channels):
    milliseconds = int(mode[len("live"):])
    return max(1, rate * milliseconds // 1000) * channels


def decode_live(command, items, jobs):
    """{(path, mode): events}, each file streamed through standard input in blocks of its mode."""

    def run_one(item):
        path, mode = item
        rate, frames = read_wav(path)
        channels = frames.shape[1]
        args = command + ["--rate", str(rate), "--channels", str(channels),
                          "--block", str(block_elements(mode, rate, channels)), "-"]
        entries = _run(args, frames.tobytes())
        return item, _events(entries[0], path)

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return dict(pool.map(run_one, items))


def find_program(candidates):
    for path in candidates:
        if path and os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None
