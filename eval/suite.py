#!/usr/bin/env python3
"""The evaluation suite: generates its files with the truth of every press, runs detectors over
them and scores them per condition.

  python3 eval/suite.py                         # synthetic set, default detector
  python3 eval/suite.py --set full -d default -d literal -d dtmf_rx
  python3 eval/suite.py --set ci --check        # the CTest gate: exit 1 below the targets

Files go to build/eval/SET/ (regenerated when the generator's sources change); each detector's
results to build/eval/SET/results-NAME.json, which eval/report.py turns into docs/detection.md.
"""

import argparse
import hashlib
import json
import math
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import conditions  # noqa: E402
import corpus  # noqa: E402
import detectors  # noqa: E402
import phone  # noqa: E402
import score  # noqa: E402
import targets  # noqa: E402
from signals import write_wav  # noqa: E402

ROOT = HERE.parent
SETS = ("ci", "synthetic", "speech", "music", "phone", "full")


# The sources each kind of file is made from: a change to them makes those files again.
SOURCES = {"synthetic": ("signals.py", "conditions.py"),
           "corpus": ("signals.py", "corpus.py", "texts.py", "played_keys.py"),
           "phone": ("signals.py", "conditions.py", "corpus.py", "texts.py", "recordings.py", "roundtrips.py",
                     "g729_roundtrip.c", "phone.py")}


def source_stamps():
    out = {}
    for kind, names in SOURCES.items():
        digest = hashlib.sha256()
        for name in names:
            digest.update((HERE / name).read_bytes())
        out[kind] = digest.hexdigest()[:16]
    return out


def entries_of(set_name, quick):
    """Condition-like objects of a set: each renders to one file with its truth."""
    if set_name == "ci":
        return conditions.ci_conditions() + corpus.ci_speech() + phone.ci_phone()
    out = []
    if set_name in ("synthetic", "full"):
        out += conditions.synthetic_conditions(16 if quick else 32)
    if set_name in ("speech", "full"):
        out += corpus.speech_items(quick)
    if set_name in ("music", "full"):
        out += corpus.music_items(quick)
    if set_name in ("phone", "full"):
        out += phone.phone_conditions(quick)
    return out


def generate(set_name, folder, quick, jobs, log):
    """Writes the set's files and manifest.json; files whose sources have not changed since the
    last run are kept."""
    manifest_path = folder / "manifest.json"
    stamps = source_stamps()
    kept = {}
    if manifest_path.exists():
        old = json.loads(manifest_path.read_text())
        for entry in old.get("files", []):
            kind = entry.get("kind")
            if kind in stamps and old.get("stamps", {}).get(kind) == stamps[kind] and \
                    (folder / entry["file"]).exists():
                kept[entry["name"]] = entry
    folder.mkdir(parents=True, exist_ok=True)
    items = entries_of(set_name, quick)
    for note in phone.NOTES:
        log(note)
    todo = [item for item in items if item.name not in kept]
    if todo:
        log("generating %d of %d files in %s" % (len(todo), len(items), folder))

    def render(item):
        path = folder / (item.name + ".wav")
        pcm, presses, stimuli, seconds = item.render()
        write_wav(path, item.rate, pcm)
        return {"name": item.name, "file": path.name, "kind": item.kind, "group": item.group, "x": item.x,
                "series": item.series, "rate": item.rate, "channels": item.channels, "expect": item.expect,
                "modes": list(item.modes), "seconds": seconds, "presses": presses, "stimuli": stimuli,
                "played": getattr(item, "played", [])}

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        made = {entry["name"]: entry for entry in pool.map(render, todo)}
    manifest = {"set": set_name, "quick": quick, "stamps": stamps,
                "files": [kept.get(item.name) or made[item.name] for item in items]}
    manifest_path.write_text(json.dumps(manifest, indent=1))
    return manifest


def run_detector(command, manifest, folder, jobs, modes):
    """Per file and mode: the scored result."""
    files = manifest["files"]
    wanted = [f for f in files if "file" in f["modes"] and "file" in modes]
    reported = detectors.decode_files(command, [str(folder / f["file"]) for f in wanted], jobs)
    results = []
    for f in wanted:
        results.append(dict(score.match(f["presses"], reported[str(folder / f["file"])], f["stimuli"],
                                        f.get("played", [])),
                            name=f["name"], mode="file", seconds=f["seconds"]))
    live = [(str(folder / f["file"]), m) for f in files for m in f["modes"] if m != "file" and m in modes]
    if live:
        by_path = {str(folder / f["file"]): f for f in files}
        for (path, mode), events in sorted(detectors.decode_live(command, live, jobs).items()):
            f = by_path[path]
            results.append(dict(score.match(f["presses"], events, f["stimuli"], f.get("played", [])),
                                name=f["name"], mode=mode, seconds=f["seconds"]))
    return results


def fmt_rate(d):
    if not d["presses"]:
        return "    -  "
    return "%6.2f%%" % (100.0 * d["found_rate"])


def print_table(manifest, results, out):
    """One line per condition and mode."""
    info = {f["name"]: f for f in manifest["files"]}
    out.write("%-34s %-8s %-7s %7s %6s %5s %5s %8s %8s\n" %
              ("condition", "mode", "expect", "found", "of", "split", "false", "start ms", "end ms"))
    for r in results:
        f = info[r["name"]]
        d = score.describe(score.total([r]))
        out.write("%-34s %-8s %-7s %7s %6d %5d %5d %8.1f %8.1f\n" %
                  (r["name"], r["mode"], f["expect"], fmt_rate(d), d["presses"], d["split"], d["false"],
                   d["start_mean_ms"], d["end_mean_ms"]))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--set", default="synthetic", choices=SETS)
    parser.add_argument("--quick", action="store_true", help="fewer presses and a shorter corpus")
    parser.add_argument("-d", "--detector", action="append",
                        help="default, literal, dtmf_rx or NAME=COMMAND (repeatable; default: default)")
    parser.add_argument("--modes", default=",".join(conditions.MODES),
                        help="comma-separated subset of " + ",".join(conditions.MODES))
    parser.add_argument("--out", default=str(ROOT / "build" / "eval"), help="folder of the sets")
    parser.add_argument("--dtmf2", default=str(ROOT / "build" / "native" / "cli" / "dtmf2"))
    parser.add_argument("--peer", default=str(ROOT / "build" / "native" / "bench" / "spandsp_dtmf"))
    parser.add_argument("-j", "--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("--table", action="store_true", help="print every condition's figures")
    parser.add_argument("--check", action="store_true",
                        help="exit 1 when the first detector misses a target on the set")
    args = parser.parse_args(argv)

    def log(message):
        sys.stderr.write("suite: %s\n" % message)

    folder = Path(args.out) / (args.set + ("-quick" if args.quick else ""))
    try:
        manifest = generate(args.set, folder, args.quick, args.jobs, log)
    except corpus.CorpusError as error:
        log(str(error))
        return 2
    known = detectors.builtin_detectors(args.dtmf2, args.peer)
    modes = set(args.modes.split(","))
    status = 0
    for choice in args.detector or ["default"]:
        name, command = detectors.parse_detector(choice, known)
        began = time.time()
        try:
            results = run_detector(command, manifest, folder, args.jobs, modes)
        except (detectors.DetectorError, OSError) as error:
            log("%s: %s" % (name, error))
            return 2
        (folder / ("results-%s.json" % name)).write_text(json.dumps(
            {"detector": name, "command": command, "results": results}, indent=None))
        log("%s: %d runs in %.1f s" % (name, len(results), time.time() - began))
        if args.table:
            print_table(manifest, results, sys.stdout)
        summary = targets.summarise(manifest, results)
        targets.print_summary(name, summary, sys.stdout)
        if args.check and status == 0 and choice == (args.detector or ["default"])[0]:
            failures = targets.failures(summary)
            for failure in failures:
                sys.stdout.write("TARGET MISSED: %s\n" % failure)
            if failures:
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
