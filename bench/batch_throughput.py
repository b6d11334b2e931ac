#!/usr/bin/python3
"""Throughput of python3 -m dtmf.batch on a local cluster against dtmf2 decode -j, side by side.

Decodes the same recordings with both, alternating, and reports seconds of audio per second of
wall time (the batch's figure includes starting and stopping its cluster) and their ratio. On a
shared machine wall time depends on what else runs, so each run also reports seconds of audio
per CPU second of its whole process tree (client, scheduler, workers): the batch's figure over
that of one core of dtmf2 (decode -j 1, pinned) is the share of the per-core rate it keeps
after its per-file overhead.

The recordings are DISTINCT generated files (one key every few seconds in noise) linked under
COPIES names each: decoding does not depend on a file's identity, and the links let 10,000
recordings fit in the page cache, so the figures measure decoding and the per-file overhead
rather than the disk.

    bench/batch_throughput.py [--distinct 100] [--copies 100] [--seconds 60] [--workers N]
                              [--rounds 3] [--build build/native]
"""

import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def timed(command, work, environment=None):
    """Wall seconds, CPU seconds of the whole process tree, and standard output of one run."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=environment,
                               cwd=work)
    wall = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if completed.returncode != 0:
        raise SystemExit("%s failed (%d): %s" % (command[0], completed.returncode, completed.stderr[-2000:]))
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, completed.stdout


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(root, "build", "native"))
    parser.add_argument("--distinct", type=int, default=100)
    parser.add_argument("--copies", type=int, default=100)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--rate", type=int, default=8000)
    parser.add_argument("--workers", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--core", type=int, default=3, help="the core dtmf2 -j 1 is pinned to")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    dtmf2 = os.path.join(args.build, "cli", "dtmf2")
    environment = dict(os.environ, PYTHONPATH=os.path.join(args.build, "python", "package"))
    keys_per_file = max(1, int(args.seconds / 6))
    pause_ms = (args.seconds * 1000.0 - 100.0 * keys_per_file) / (keys_per_file + 1)
    with tempfile.TemporaryDirectory() as work:
        distinct = []
        for index in range(args.distinct):
            name = "d%04d.wav" % index
            keys = ("0123456789*#ABCD" * 100)[index % 16:][:keys_per_file]
            subprocess.run([dtmf2, "generate", keys, "--rate", str(args.rate), "--snr", "20", "--seed", str(index),
                            "--pause", "%.1f" % pause_ms, "-o", os.path.join(work, name)], check=True)
            distinct.append(name)
        # Short relative names, so that all of them fit on one dtmf2 command line.
        paths = []
        for copy in range(args.copies):
            for index, source in enumerate(distinct):
                link = "c%03d%03d.wav" % (copy, index)
                os.link(os.path.join(work, source), os.path.join(work, link))
                paths.append(link)
        with open(os.path.join(work, "files.txt"), "w") as out:
            out.write("\n".join(paths) + "\n")
        audio = len(paths) * args.seconds
        print("%d recordings of %.0f s at %d Hz (%d distinct), %.1f h of audio, %d workers, load %.1f" % (
            len(paths), args.seconds, args.rate, len(distinct), audio / 3600, args.workers, os.getloadavg()[0]))

        # One core of dtmf2, on the distinct files (twice, so that the run is long enough).
        wall, cpu, _ = timed(["taskset", "-c", str(args.core), dtmf2, "decode", "-j", "1", "--format", "csv",
                              *distinct, *distinct], work)
        one_core = 2 * len(distinct) * args.seconds
        print("dtmf2 -j 1 (core %d): %.0f s of audio per wall s, %.0f per CPU s" % (
            args.core, one_core / wall, one_core / cpu))
        per_cpu = one_core / cpu

        rows = []
        for round_index in range(args.rounds):
            wall, cpu, csv_out = timed([dtmf2, "decode", "-j", str(args.workers), "--format", "csv", *paths], work)
            tool = (audio / wall, audio / cpu, csv_out.count(",press,"))
            out = os.path.join(work, "batch%d.csv" % round_index)
            wall, cpu, _ = timed([sys.executable, "-m", "dtmf.batch", "--workers", str(args.workers), "--no-progress",
                                  "--files-from", "files.txt", "--out", out], work, environment)
            with open(out) as results:
                presses = sum(1 for line in results if ",press," in line)
            os.remove(out)
            batch = (audio / wall, audio / cpu, presses)
            rows.append((tool, batch))
            print("round %d: dtmf2 -j %d %.0f s/s (%.0f per CPU s); batch %.0f s/s (%.0f per CPU s); "
                  "wall ratio %.3f; CPU ratio to dtmf2 -j 1 %.3f%s" % (
                      round_index + 1, args.workers, tool[0], tool[1], batch[0], batch[1], batch[0] / tool[0],
                      batch[1] / per_cpu, "" if tool[2] == batch[2] else
                      " (PRESSES DIFFER: dtmf2 %d, batch %d)" % (tool[2], batch[2])))
        print("median wall ratio batch / dtmf2 -j %d: %.3f" % (
            args.workers, statistics.median(b[0] / t[0] for t, b in rows)))
        print("median batch audio per CPU s / dtmf2 -j 1 per CPU s: %.3f; dtmf2 -j %d / -j 1: %.3f" % (
            statistics.median(b[1] for _, b in rows) / per_cpu, args.workers,
            statistics.median(t[1] for t, _ in rows) / per_cpu))
    return 0


if __name__ == "__main__":
    sys.exit(main())
