"""The results file: one row per press and one per file, appended as files finish.

The CSV's columns are those of ``dtmf2 decode --format csv``, and a file's rows are the ones it
prints for that file, so that either tool's results read the same. A results file written before
the press rows had channels and measures (header LEGACY_CSV_FIELDS) is continued in its own
columns, so that a rerun goes on with it.

A file's rows are written together, its file row last, and flushed at once. A file counts as
recorded when its file row is complete; anything after the last complete file row (rows of a
file whose writing was cut off) is dropped when the file is opened again, so that a rerun
records every file exactly once.

Names and messages are written as valid UTF-8, the bytes of a name that are not UTF-8 escaped
(dtmf.batch.names), and read back as the names they were.
"""

import csv
import fcntl
import io
import json
import os
from typing import IO, Iterable, Iterator, List, Set, Tuple

from .names import escape_name, unescape_name
from .tasks import FileOutcome

CSV_FIELDS = ["file", "record", "key", "start", "end", "channel", "channels", "row_level_db", "column_level_db",
              "confidence", "seconds", "status", "error"]
LEGACY_CSV_FIELDS = ["file", "record", "key", "start", "end", "duration", "status", "error"]
FORMATS = ("csv", "jsonl")


class ResultsFileError(Exception):
    """The output exists but is not a results file of this format, or is in use."""


class OutputWriteError(Exception):
    """Writing to the output failed (a full disk, a quota, an I/O error): the rows of files
    recorded before stay, and a rerun once the cause is fixed goes on from there."""

    def __init__(self, path: str, error: OSError):
        super().__init__("cannot write to %s: %s" % (path, error.strerror or error))
        self.path = path
        self.error = error


def _seconds(value: float) -> str:
    # The precision dtmf2 prints, so that both tools' rows compare equal.
    return "%.3f" % value


def _level(value: float) -> str:
    return "%.1f" % value


def _confidence(value: float) -> str:
    return "%.3f" % value


def _press_fields(name: str, press) -> dict:
    """A press's fields as dtmf2 prints them: channels counted from 1, joined by '+'."""
    key, start, end, channel, channels, row_level, column_level, confidence = press
    return {"file": name, "record": "press", "key": key, "start": _seconds(start), "end": _seconds(end),
            "channel": str(channel + 1), "channels": "+".join(str(c + 1) for c in channels),
            "row_level_db": _level(row_level), "column_level_db": _level(column_level),
            "confidence": _confidence(confidence)}


def _csv_rows(outcome: FileOutcome, fields: List[str]) -> Iterable[List[str]]:
    name = escape_name(outcome.path)
    for press in outcome.presses:
        values = _press_fields(name, press)
        yield [values.get(field, "") for field in fields]
    seconds = _seconds(outcome.seconds)
    values = {"file": name, "record": "file", "seconds": seconds, "duration": seconds,
              "status": "ok" if outcome.ok else "error", "error": escape_name(outcome.error)}
    yield [values.get(field, "") for field in fields]


def _jsonl_records(outcome: FileOutcome) -> Iterable[dict]:
    name = escape_name(outcome.path)
    for press in outcome.presses:
        fields = _press_fields(name, press)
        yield {"file": name, "record": "press", "key": fields["key"], "start": float(fields["start"]),
               "end": float(fields["end"]), "channel": press[3] + 1, "channels": [c + 1 for c in press[4]],
               "row_level_db": float(fields["row_level_db"]), "column_level_db": float(fields["column_level_db"]),
               "confidence": float(fields["confidence"])}
    record = {"file": name, "record": "file", "seconds": float(_seconds(outcome.seconds)),
              "status": "ok" if outcome.ok else "error", "presses": len(outcome.presses)}
    if not outcome.ok:
        record["error"] = escape_name(outcome.error)
    yield record


def _lines_with_ends(binary: IO[bytes]) -> Iterator[Tuple[str, int]]:
    """Each line of the file decoded, with the byte offset just past it."""
    offset = 0
    for raw in binary:
        offset += len(raw)
        yield raw.decode("utf-8", "surrogateescape"), offset


def _recorded_csv(binary: IO[bytes]) -> Tuple[Set[str], Set[str], int, List[str]]:
    lines = _lines_with_ends(binary)
    end_of = [0]
    # Whether the last line read had its end: a row cut off just before its line break reads as
    # whole, and the next file's rows would then be appended to its line.
    ended = [True]

    def text() -> Iterator[str]:
        for line, end in lines:
            end_of[0] = end
            ended[0] = line.endswith("\n")
            yield line

    reader = csv.reader(text())
    header = next(reader, None)
    if header is None:
        return set(), set(), 0, CSV_FIELDS
    if not ended[0] and ",".join(CSV_FIELDS).startswith(",".join(header)):
        return set(), set(), 0, CSV_FIELDS  # the header itself cut off: the file holds nothing yet
    if header not in (CSV_FIELDS, LEGACY_CSV_FIELDS):
        raise ResultsFileError("it is not a CSV results file of dtmf.batch or dtmf2 decode (header %r)"
                               % ",".join(header))
    status = header.index("status")
    recorded: Set[str] = set()
    failed: Set[str] = set()
    keep = end_of[0]
    try:
        for row in reader:
            if len(row) == len(header) and row[1] == "file" and row[status] in ("ok", "error") and ended[0]:
                _note(recorded, failed, unescape_name(row[0]), row[status] == "ok")
                keep = end_of[0]
    except csv.Error:
        pass  # a quoted field cut off by an interruption: what follows it is dropped
    return recorded, failed, keep, header


def _note(recorded: Set[str], failed: Set[str], path: str, ok: bool) -> None:
    """A file row: the last one of a file (a retry's) says how it fared."""
    recorded.add(path)
    if ok:
        failed.discard(path)
    else:
        failed.add(path)


def _our_record(record: object) -> bool:
    return (isinstance(record, dict) and isinstance(record.get("file"), str)
            and record.get("record") in ("press", "file"))


# How each record of ours begins, so that a first line of ours cut off is told from another file's.
_RECORD_START = '{"file": '


def _recorded_jsonl(binary: IO[bytes]) -> Tuple[Set[str], Set[str], int, List[str]]:
    """The first line must be a record of ours, else the file is refused; a later line that is
    not (damaged, or edited) is skipped alone; a last line without its end is dropped."""
    recorded: Set[str] = set()
    failed: Set[str] = set()
    keep = 0
    for number, (line, end) in enumerate(_lines_with_ends(binary)):
        complete = line.endswith("\n")
        try:
            record = json.loads(line) if complete else None
        except ValueError:
            record = None
        if not _our_record(record):
            # (A first line cut off is ours if it begins as our records do, however short.)
            if number == 0 and (complete or not (line.startswith(_RECORD_START) or _RECORD_START.startswith(line))):
                raise ResultsFileError("it is not a JSON-lines results file of dtmf.batch (first line %r)"
                                       % line[:60].rstrip("\n"))
            continue
        if record["record"] == "file":
            _note(recorded, failed, unescape_name(record["file"]), record.get("status") == "ok")
            keep = end
    return recorded, failed, keep, []


class ResultsFile:
    """An open results file, locked against a second batch writing to it at the same time."""

    def __init__(self, path: str, fmt: str = "csv"):
        if fmt not in FORMATS:
            raise ValueError("format must be one of %s, not %r" % (", ".join(FORMATS), fmt))
        self.path = path
        self.format = fmt
        self._binary = open(path, "a+b")
        try:
            try:
                fcntl.flock(self._binary.fileno(), fcntl.LOCK_EX | fcntl.LOCK_NB)
            except OSError:
                raise ResultsFileError("another batch is writing it") from None
            self._binary.seek(0)
            scan = _recorded_csv if fmt == "csv" else _recorded_jsonl
            # Files with a file row, and those of them whose last file row is an error row.
            self.recorded, self.failed, keep, self._fields = scan(self._binary)
            self._binary.truncate(keep)
            self._binary.seek(keep)
            self._text = io.TextIOWrapper(self._binary, encoding="utf-8", errors="surrogateescape",
                                          newline="", write_through=True)
            if keep == 0 and fmt == "csv":
                self._write_csv([CSV_FIELDS])
        except BaseException:
            self._binary.close()
            raise

    def retry_failed(self) -> None:
        """Counts the failed files as not recorded, so that a batch decodes them again; their new
        rows follow the old ones, and the last file row of a file is the one that counts."""
        self.recorded -= self.failed

    def _write_csv(self, rows: Iterable[List[str]]) -> None:
        buffer = io.StringIO()
        csv.writer(buffer, lineterminator="\n").writerows(rows)
        self._write(buffer.getvalue())

    def _write(self, text: str) -> None:
        try:
            self._text.write(text)
            self._text.flush()
        except OSError as error:
            raise OutputWriteError(self.path, error) from None

    def write(self, outcome: FileOutcome) -> None:
        """Records one file; a file already recorded is not written again."""
        if outcome.path in self.recorded:
            return
        if self.format == "csv":
            self._write_csv(_csv_rows(outcome, self._fields))
        else:
            self._write("".join(json.dumps(r, ensure_ascii=False) + "\n" for r in _jsonl_records(outcome)))
        _note(self.recorded, self.failed, outcome.path, outcome.ok)

    def close(self) -> None:
        try:
            self._text.close()
        except OSError:
            self._binary.close()  # what could not be written was reported when it was written

    def __enter__(self) -> "ResultsFile":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def default_format(path: str) -> str:
    return "jsonl" if os.path.splitext(path)[1].lower() in (".jsonl", ".ndjson") else "csv"
