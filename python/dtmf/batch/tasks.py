"""The work a Dask worker does for one file."""

from typing import List, NamedTuple, Optional, Tuple

from .. import _dtmf


class FileOutcome(NamedTuple):
    """What became of one file: small, so that it travels back to the client cheaply."""

    path: str
    ok: bool
    seconds: float
    presses: List[Tuple[str, float, float]]
    error: str


def decode_file(path: str, options: dict) -> FileOutcome:
    """Decodes one file; every failure of the file itself becomes an outcome, not an exception,
    so that Dask retries only tasks whose worker died."""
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


def _presses(result) -> List[Tuple[str, float, float]]:
    return [(p.key, p.start, p.end) for p in result.presses]


def failed(path: str, error: str, seconds: Optional[float] = None) -> FileOutcome:
    return FileOutcome(path, False, seconds or 0.0, [], error)
