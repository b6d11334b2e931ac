"""The work a Dask worker does for one file."""

import threading
from typing import List, NamedTuple, Optional, Tuple

# A press as it travels: key, start, end, channel, channels (both counted from 0, as dtmf.Press
# counts them), row_level_db, column_level_db, confidence.
PressFields = Tuple[str, float, float, int, Tuple[int, ...], float, float, float]

from .. import _dtmf


class FileOutcome(NamedTuple):
    """What became of one file: small, so that it travels back to the client cheaply."""

    path: str
    ok: bool
    seconds: float
    presses: List[PressFields]
    error: str


def decode_file(path: str, options: dict, timeout: Optional[float] = None) -> FileOutcome:
    """Decodes one file; every failure of the file itself becomes an outcome, not an exception,
    so that Dask retries only tasks whose worker died.

    With `timeout`, a file not decoded within that many seconds is a failure: its decoding goes
    on in a thread of its own, which a file that never ends (a FIFO nobody writes) holds until
    the worker ends, while the worker goes on with the next file."""
    if timeout is None:
        return _decoded(path, options)
    outcome: List[FileOutcome] = []
    thread = threading.Thread(target=lambda: outcome.append(_decoded(path, options)),
                              name="dtmf.batch decode", daemon=True)
    thread.start()
    thread.join(timeout)
    return outcome[0] if outcome else FileOutcome(path, False, 0.0, [], "not decoded within %g s (--timeout)"
                                                  % timeout)


def _decoded(path: str, options: dict) -> FileOutcome:
    try:
        result = _dtmf.decode(path, **options)
    except OSError as error:
        # A file that failed part-way keeps the presses found before, as dtmf2 prints them.
        partial = getattr(error, "partial", None)
        if partial is None:
            return FileOutcome(path, False, 0.0, [], error.strerror or str(error))
        return FileOutcome(path, False, partial.seconds, _presses(partial), error.strerror or str(error))
    except Exception as error:  # noqa: BLE001 - one bad file must not end the batch
        return FileOutcome(path, False, 0.0, [], "%s: %s" % (type(error).__name__, error))
    return FileOutcome(path, True, result.seconds, _presses(result), "")


def _presses(result) -> List[PressFields]:
    return [(p.key, p.start, p.end, p.channel, tuple(p.channels), p.row_level_db, p.column_level_db, p.confidence)
            for p in result.presses]


def failed(path: str, error: str, seconds: Optional[float] = None) -> FileOutcome:
    return FileOutcome(path, False, seconds or 0.0, [], error)
