"""python3 -m dtmf.batch: the command line."""

import argparse
import os
import sys
from typing import List, Optional

from .cluster import WORKER_WAIT_SECONDS, ClusterError, start
from .progress import Progress
from .results import FORMATS, OutputWriteError, ResultsFile, ResultsFileError, default_format
from .run import run_batch

EXIT_OK = 0
EXIT_FILE_FAILED = 1
EXIT_USAGE = 2
EXIT_NO_CLUSTER = 3
EXIT_OUTPUT_FAILED = 4
EXIT_INTERRUPTED = 130

DESCRIPTION = """\
Decode the DTMF keys of many recordings on a Dask cluster, one task per file, exactly as
`dtmf2 decode` decodes each. Results are appended to OUT as files finish: one row per press and
one per file (seconds, status ok or error), the columns and rows of dtmf2 decode --format csv.
A rerun with the same OUT decodes only the files not yet recorded there.

exit status: 0 every file decoded, 1 a file failed (its row says why; also on a rerun that
finds error rows of the files asked for), 2 bad command line or
unusable output, 3 no cluster to decode on (the local cluster's workers cannot start, the
scheduler cannot be reached or no worker joins it: nothing was recorded; rerun once the cause is
fixed), 4 OUT could not be written (a full disk, a quota, an I/O error: the files recorded
before stay; rerun once there is room), 130 interrupted (rerun to finish).

File names whose bytes are not UTF-8 are written with each such byte as \\xHH and a backslash
of a name as \\\\ (dtmf.batch.unescape_name gives the name back); OUT is always valid UTF-8."""


def _cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not Linux
        return os.cpu_count() or 1


def _ranged(low: int, high: int):
    def parse(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError("%r is not an integer" % text) from None
        if not low <= value <= high:
            raise argparse.ArgumentTypeError("%d is not from %d to %d" % (value, low, high))
        return value
    return parse


# The verified detector's stages, as dtmf2 decode takes them: option, highest value, unit.
STAGE_OPTIONS = [("--max-gain", 60.0, "DB"), ("--merge-gap", 100.0, "MS"), ("--min-duration", 1000.0, "MS"),
                 ("--max-twist", 40.0, "DB"), ("--max-offset", 10.0, "PERCENT"), ("--min-share", 1.0, "SHARE")]
# Their names in dtmf.decode.
STAGE_KEYWORDS = {"max_gain": "max_gain_db", "merge_gap": "merge_gap_ms", "min_duration": "min_duration_ms",
                  "max_twist": "max_twist_db", "max_offset": "max_offset_percent", "min_share": "min_tone_share"}


def _number(low: float, high: float):
    def parse(text: str) -> float:
        try:
            value = float(text)
        except ValueError:
            raise argparse.ArgumentTypeError("%r is not a number" % text) from None
        if not low <= value <= high:
            raise argparse.ArgumentTypeError("%g is not from %g to %g" % (value, low, high))
        return value
    return parse


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="python3 -m dtmf.batch", description=DESCRIPTION,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("files", nargs="*", metavar="FILE", help="recordings in any format libsndfile reads")
    parser.add_argument("--files-from", metavar="LIST", help="also decode the files named in LIST, one per line")
    parser.add_argument("--out", required=True, metavar="OUT", help="results file, appended to (created if missing)")
    parser.add_argument("--format", choices=FORMATS, help="csv or jsonl (JSON lines); default from OUT's "
                        "extension (.jsonl, .ndjson: jsonl), else csv")
    parser.add_argument("--scheduler", metavar="ADDRESS", help="a running Dask scheduler, e.g. tcp://host:8786; "
                        "default: a local cluster")
    parser.add_argument("--workers", type=_ranged(1, 4096), metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    parser.add_argument("--worker-wait", type=_number(1.0, 86400.0), default=float(WORKER_WAIT_SECONDS),
                        metavar="SECONDS", help="how long the local cluster's workers may take to start, or a "
                        "worker to join the scheduler, before the batch gives up with status 3 (default %d)"
                        % WORKER_WAIT_SECONDS)
    parser.add_argument("--literal", action="store_true", help="as dtmf2 decode --literal: the component's own "
                        "reports instead of the verified detector's")
    parser.add_argument("--quality", type=_ranged(1, 4), help="as dtmf2 decode --quality")
    parser.add_argument("--threshold", type=_ranged(1, 90), help="as dtmf2 decode --threshold")
    parser.add_argument("--block", type=_ranged(1, 1 << 24), metavar="ELEMENTS", help="as dtmf2 decode --block")
    parser.add_argument("--channel", type=_ranged(1, 2 ** 31 - 1), metavar="N", help="as dtmf2 decode --channel")
    for flag, high, unit in STAGE_OPTIONS:
        parser.add_argument(flag, type=_number(0.0, high), metavar=unit, help="as dtmf2 decode %s" % flag)
    parser.add_argument("--timeout", type=_number(0.001, 1e9), metavar="SECONDS",
                        help="record a file not decoded within SECONDS with an error row and go on (a FIFO "
                        "nobody writes, a hung network file system); default: no limit")
    parser.add_argument("--retry-failed", action="store_true", help="decode again the files whose rows in OUT "
                        "are error rows (their new rows are appended; a file's last file row counts)")
    progress = parser.add_mutually_exclusive_group()
    progress.add_argument("--progress", dest="progress", action="store_true", default=None,
                          help="draw the progress bar even when standard error is not a terminal")
    progress.add_argument("--no-progress", dest="progress", action="store_false")
    return parser


def _read_list(path: str) -> List[str]:
    with open(path, encoding="utf-8", errors="surrogateescape") as listing:
        return [line.rstrip("\n") for line in listing if line.strip()]


def main(argv: Optional[List[str]] = None) -> int:
    parser = _parser()
    args = parser.parse_args(argv)
    files = list(args.files)
    try:
        if args.files_from:
            files += _read_list(args.files_from)
    except OSError as error:
        parser.exit(EXIT_USAGE, "dtmf.batch: %s: %s\n" % (args.files_from, error.strerror))
    if not files:
        parser.error("no FILE given")
    # One name per file, whatever folder the workers run in: a.wav, ./a.wav and its absolute
    # path are the same file.
    files = [os.path.abspath(f) for f in files]
    options = {name: getattr(args, name) for name in ("quality", "threshold", "block", "channel")
               if getattr(args, name) is not None}
    options.update({keyword: getattr(args, name) for name, keyword in STAGE_KEYWORDS.items()
                    if getattr(args, name) is not None})
    if args.literal:
        staged = [flag for flag, _, _ in STAGE_OPTIONS if getattr(args, flag[2:].replace("-", "_")) is not None]
        if staged:
            parser.error("%s tunes the verified detector; --literal has none of its stages" % staged[0])
        options["literal"] = True

    try:
        results = ResultsFile(args.out, args.format or default_format(args.out))
    except OutputWriteError as error:
        sys.stderr.write("dtmf.batch: %s; nothing was decoded\n" % error)
        return EXIT_OUTPUT_FAILED
    except (OSError, ResultsFileError) as error:
        parser.exit(EXIT_USAGE, "dtmf.batch: %s: %s\n" % (args.out, getattr(error, "strerror", None) or error))

    with results:
        if args.retry_failed:
            results.retry_failed()
        pending = len(set(files) - results.recorded)
        progress = Progress(pending, draw=args.progress)
        client = cluster = None
        try:
            if pending:
                client, cluster = start(args.scheduler, args.workers or _cores(), args.worker_wait)
            summary = None
            if pending:
                summary = run_batch(client, files, results, options, progress, timeout=args.timeout)
        except ClusterError as error:
            progress.finish()
            sys.stderr.write("dtmf.batch: %s; no file was decoded\n" % error)
            return EXIT_NO_CLUSTER
        except OutputWriteError as error:
            progress.finish()
            sys.stderr.write("dtmf.batch: %s; the %d files recorded before stay, a rerun once there is room "
                             "decodes the rest\n" % (error, len(results.recorded)))
            return EXIT_OUTPUT_FAILED
        except KeyboardInterrupt:
            progress.finish()
            sys.stderr.write("dtmf.batch: interrupted after %d files; rerun to decode the rest\n" % progress.files)
            return EXIT_INTERRUPTED
        finally:
            if client is not None:
                client.close()
            if cluster is not None:
                cluster.close()
    if summary is None:
        failed = len(set(files) & results.failed)
        sys.stderr.write("dtmf.batch: all %d files already recorded in %s%s\n" % (
            len(set(files)), args.out, ", %d of them with an error row (--retry-failed decodes them again)" % failed
            if failed else ""))
        return EXIT_FILE_FAILED if failed else EXIT_OK
    sys.stderr.write("dtmf.batch: %s\n" % summary.describe())
    return EXIT_FILE_FAILED if summary.failed or set(files) & results.failed else EXIT_OK
