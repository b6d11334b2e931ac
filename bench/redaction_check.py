#!/usr/bin/env python3
"""What `dtmf2 redact` leaves behind, on the files of the evaluation suite (eval/).

Every file is redacted as a file and, for its live modes, through the live filter; the result is
decoded again by dtmf2's default detector, by the recogniser's own reading at Quality 1 to 4
(--literal), by spandsp's dtmf_rx and by multimon-ng. The recogniser and the two peers hear a
stereo file mixed, where the other party's speech can hide a key: each of its channels is given
to them alone as well, and a key counts on any of them. Printed per condition group and mode:
the presses each detector reports before and after redaction, frames changed outside the
reported spans, and how far the spans reach before and after the true presses they cover (the
margin of 30 ms plus the detector's timing error; below 0 a part of a press would stay); for
speech and music, the audio removed per hour.

  python3 bench/redaction_check.py                    # synthetic set
  python3 bench/redaction_check.py --set full         # and speech and music
  python3 bench/redaction_check.py --set ci --check   # the CTest gate

--check fails (exit 1) when any detector finds a key in a redacted file of a valid condition, or
of one whose keys lie up to 3.5 % off nominal or last 20 ms (beyond what a receiver must take,
but still read by some detectors), when a frame outside the spans changed, when speech loses
more than 30 s an hour or music more than 60 s an hour (redaction keeps every press with a key's
tone structure, so it takes more of them than decode's false keys), or (exit 2) when a redacted
stream is not as long as its input.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "eval"))

import detectors  # noqa: E402
import suite  # noqa: E402
from signals import read_wav, write_wav  # noqa: E402

ROUNDING = 0.0011  # report times are rounded to the millisecond


class CheckError(RuntimeError):
    pass


def run(command, stdin_bytes=None):
    proc = subprocess.run(command, input=stdin_bytes, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise CheckError("%s exited with %d: %s" % (" ".join(command[:3]), proc.returncode,
                                                    proc.stderr.decode("utf-8", "replace").strip()[:400]))
    return proc


def spans_of(document):
    entry = json.loads(document)["files"][0]
    if "error" in entry:
        raise CheckError(entry["error"])
    return [(s["start"], s["end"]) for s in entry["spans"]]


def redact(dtmf2, path, mode, out_folder):
    """(redacted frames, spans in seconds) for one file in one mode."""
    rate, frames = read_wav(path)
    if mode == "file":
        target = out_folder / ("file-" + path.name)
        proc = run([dtmf2, "redact", "--format", "json", str(path), "-o", str(target)])
        return read_wav(target)[1], spans_of(proc.stdout)
    proc = run([dtmf2, "redact", "--rate", str(rate), "--channels", str(frames.shape[1]), "--format", "json",
                "-", "-o", "-"], frames.tobytes())
    out = np.frombuffer(proc.stdout, dtype="<i2")
    if out.size != frames.size:
        raise CheckError("%s %s: %d samples out for %d in" % (path.name, mode, out.size, frames.size))
    return out.reshape(-1, frames.shape[1]), spans_of(proc.stderr)


def changed_outside(before, after, spans, rate):
    """Frames that differ although no span covers them."""
    covered = np.zeros(len(before), dtype=bool)
    for start, end in spans:
        covered[max(0, int((start - ROUNDING) * rate)):int(np.ceil((end + ROUNDING) * rate))] = True
    differs = np.any(before != after, axis=1)
    return int(np.count_nonzero(differs & ~covered))


def reach(spans, presses):
    """Per span, how far it reaches before its first true press and after its last (seconds):
    the margin plus the detector's timing error; negative would leave part of a press."""
    out = []
    for start, end in spans:
        inside = [p for p in presses if p["end"] > start and p["start"] < end]
        if inside:
            out.append((inside[0]["start"] - start, end - inside[-1]["end"]))
    return out


def keys_heard(command, path, mode, frames, rate):
    """Presses a detector reports in one file (mode file) or stream (a live mode)."""
    if mode == "file":
        entry = json.loads(run(command + [str(path)]).stdout)["files"][0]
    else:
        block = detectors.block_elements(mode, rate, frames.shape[1])
        args = command + ["--rate", str(rate), "--channels", str(frames.shape[1]), "--block", str(block), "-"]
        entry = json.loads(run(args, frames.tobytes()).stdout)["files"][0]
    if "error" in entry:
        raise CheckError(entry["error"])
    return len(entry["events"])


def keys_found(command, mixes, path, mode, frames, rate, scratch):
    """Presses a detector reports in a file or stream; for a detector that mixes the channels,
    the most it reports on the mix or on any channel heard alone."""
    found = keys_heard(command, path, mode, frames, rate)
    if not mixes or frames.shape[1] == 1:
        return found
    for c in range(frames.shape[1]):
        alone = np.ascontiguousarray(frames[:, c:c + 1])
        channel_path = scratch / ("ch%d-%s" % (c + 1, path.name))
        if mode == "file":
            write_wav(channel_path, rate, alone)
        found = max(found, keys_heard(command, channel_path, mode, alone, rate))
    return found


def check_one(dtmf2, named, folder, work, f, mode):
    path = folder / f["file"]
    rate, before = read_wav(path)
    out_folder = Path(tempfile.mkdtemp(dir=work))
    after, spans = redact(dtmf2, path, mode, out_folder)
    redacted_path = out_folder / ("redacted-" + path.name)
    write_wav(redacted_path, rate, after)
    result = {"name": f["name"], "mode": mode, "presses": len(f["presses"]), "seconds": f["seconds"],
              "removed": sum(end - start for start, end in spans), "spans": len(spans),
              "changed_outside": changed_outside(before, after, spans, rate),
              "reach": reach(spans, f["presses"]), "before": {}, "after": {}}
    for name, (command, mixes) in named.items():
        result["before"][name] = keys_found(command, mixes, path, mode, before, rate, out_folder)
        result["after"][name] = keys_found(command, mixes, redacted_path, mode, after, rate, out_folder)
    return result


# Audio without keys that redaction may take, seconds per hour.
REMOVAL_BUDGET = {"speech": 30.0, "music": 60.0}


def keyless_kind(f):
    """'speech' or 'music' for the recordings without keys, None for the others."""
    if f["kind"] == "corpus" or f.get("group") in ("real-speech", "real-music"):
        return "music" if "music" in f["name"] else "speech"
    return None


def removal_per_hour(manifest, results):
    """Seconds removed per hour of speech and of music (files), with the hours."""
    info = {f["name"]: f for f in manifest["files"]}
    totals = {}
    for r in results:
        kind = keyless_kind(info[r["name"]])
        if kind is None or r["mode"] != "file":
            continue
        seconds, removed = totals.get(kind, (0.0, 0.0))
        totals[kind] = (seconds + r["seconds"], removed + r["removed"])
    return {kind: (seconds / 3600.0, removed / (seconds / 3600.0)) for kind, (seconds, removed) in totals.items()}


def summarise(manifest, results, names, out):
    info = {f["name"]: f for f in manifest["files"]}
    groups = defaultdict(list)
    for r in results:
        f = info[r["name"]]
        key = ("speech and music" if f["kind"] == "corpus" else "%s (%s)" % (f["group"], f["expect"]), r["mode"])
        groups[key].append(r)
    out.write("%-26s %-8s %5s %7s  %-26s %-16s %7s %-22s\n" % (
        "condition", "mode", "files", "presses", "reports before (" + "/".join(names) + ")",
        "after redaction", "changed", "reach ms before/after"))
    for (group, mode), rs in sorted(groups.items()):
        before = "/".join(str(sum(r["before"][n] for r in rs)) for n in names)
        after = "/".join(str(sum(r["after"][n] for r in rs)) for n in names)
        reaches = [b for r in rs for b in r["reach"]]
        span = ("%.0f..%.0f / %.0f..%.0f" % tuple(1000 * f(b[i] for b in reaches) for i in (0, 1) for f in (min, max))
                if reaches else "-")
        out.write("%-26s %-8s %5d %7d  %-26s %-16s %7d %-22s\n" % (
            group, mode, len(rs), sum(r["presses"] for r in rs), before, after,
            sum(r["changed_outside"] for r in rs), span))
    for kind, (hours, per_hour) in sorted(removal_per_hour(manifest, results).items()):
        out.write("%s without keys: %.1f min, %.1f s removed per hour (at most %.0f)\n" % (
            kind, hours * 60, per_hour, REMOVAL_BUDGET[kind]))


# Keys redaction takes although a receiver need not: up to this far off nominal (percent), and
# tones down to this long (ms).
HELD_OFFSET = 3.5
HELD_TONE_MS = 20


def offsets_of(f):
    """The offsets (percent) of an offset condition's tones; none for other conditions."""
    if f["group"] == "offset":
        return [float(f["x"])]
    if f["group"] == "offset-split":
        return [float(part) for part in str(f["x"]).split("/")]
    return []


def held_to_no_key(f):
    """Whether no detector may find a key in the file once it is redacted."""
    if f["expect"] == "valid":
        return True
    if f["kind"] != "synthetic":
        return False
    offsets = offsets_of(f)
    if offsets:
        return max(abs(o) for o in offsets) <= HELD_OFFSET
    return f["group"] == "tone" and float(f["x"]) >= HELD_TONE_MS


def failures(manifest, results):
    info = {f["name"]: f for f in manifest["files"]}
    out = []
    for r in results:
        where = "%s %s" % (r["name"], r["mode"])
        if r["changed_outside"]:
            out.append("%s: %d frames changed outside the spans" % (where, r["changed_outside"]))
        if held_to_no_key(info[r["name"]]):
            for name, count in r["after"].items():
                if count:
                    out.append("%s: %s finds %d keys after redaction" % (where, name, count))
    for kind, (hours, per_hour) in sorted(removal_per_hour(manifest, results).items()):
        if per_hour > REMOVAL_BUDGET[kind]:
            out.append("%s without keys: %.1f s removed per hour, more than %.0f" % (kind, per_hour, REMOVAL_BUDGET[kind]))
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--set", default="synthetic", choices=suite.SETS)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--out", default=str(ROOT / "build" / "eval"))
    parser.add_argument("--dtmf2", default=str(ROOT / "build" / "native" / "cli" / "dtmf2"))
    parser.add_argument("--peer", default=str(ROOT / "build" / "native" / "bench" / "spandsp_dtmf"))
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args(argv)

    folder = Path(args.out) / (args.set + ("-quick" if args.quick else ""))
    manifest = suite.generate(args.set, folder, args.quick, args.jobs,
                              lambda message: sys.stderr.write("redaction_check: %s\n" % message))
    known = detectors.builtin_detectors(args.dtmf2, args.peer)
    # (command, whether it hears stereo mixed); the default detector hears each channel itself.
    named = {"default": (known["default"], False)}
    for quality in (1, 2, 3, 4):
        named["literal-q%d" % quality] = (known["literal"] + ["--quality", str(quality)], True)
    if os.access(args.peer, os.X_OK):
        named["dtmf_rx"] = (known["dtmf_rx"], True)
    else:
        sys.stderr.write("redaction_check: no %s: dtmf_rx left out\n" % args.peer)
    if shutil.which("multimon-ng"):
        named["multimon"] = (known["multimon"], True)
    else:
        sys.stderr.write("redaction_check: no multimon-ng: it is left out\n")
    items = [(f, mode) for f in manifest["files"] for mode in f["modes"]]
    with tempfile.TemporaryDirectory() as work, ThreadPoolExecutor(max_workers=args.jobs) as pool:
        try:
            results = list(pool.map(lambda item: check_one(args.dtmf2, named, folder, Path(work), *item), items))
        except CheckError as error:
            sys.stderr.write("redaction_check: %s\n" % error)
            return 2
    summarise(manifest, results, list(named), sys.stdout)
    if args.check:
        problems = failures(manifest, results)
        for problem in problems:
            sys.stdout.write("FAILED: %s\n" % problem)
        return 1 if problems else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
