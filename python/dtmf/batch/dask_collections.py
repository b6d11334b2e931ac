"""Decoding as Dask collections, for analyses that go on in Dask: a bag with the result of each
file and a data frame with a row per press. Computed on whatever scheduler is current (a
distributed Client, once made, is).

Paths are made absolute and normalised here, on the client, so that workers started in another
folder find the files and each file has one name. A file that cannot be decoded is not an
exception of the computation: its result carries the error (DecodeResult.error) and the presses
read before it, as dtmf2 prints them.
"""

import os
from typing import Iterable, Optional

from .. import _dtmf

PRESS_COLUMNS = ["file", "key", "start", "end", "row_level_db", "column_level_db", "confidence", "channel",
                 "channels"]


def _decode(path: str, options: dict) -> "_dtmf.DecodeResult":
    try:
        return _dtmf.decode(path, **options)
    except OSError as error:
        partial = getattr(error, "partial", None)
        if partial is not None:
            return partial
        return _dtmf.DecodeResult(path, error=error.strerror or str(error))
    except Exception as error:  # noqa: BLE001 - one bad file must not end the computation
        return _dtmf.DecodeResult(path, error="%s: %s" % (type(error).__name__, error))


def _press_rows(result: "_dtmf.DecodeResult") -> list:
    return [dict(file=result.path, **press._asdict()) for press in result.presses]


def results_bag(paths: Iterable[str], npartitions: Optional[int] = None, **options):
    """A dask.bag.Bag of dtmf.DecodeResult, one per path in the order given; `options` are
    dtmf.decode's keywords. A failed file's result has its error set."""
    import dask.bag

    names = [os.path.abspath(os.fsdecode(p)) for p in paths]
    partitions = npartitions or max(1, min(len(names), 100))
    return dask.bag.from_sequence(names, npartitions=partitions).map(_decode, options)


def presses_dataframe(paths: Iterable[str], npartitions: Optional[int] = None, **options):
    """A dask.dataframe.DataFrame with a row per press of every file (PRESS_COLUMNS; channels
    holds tuples). Needs pandas (Debian: python3-pandas)."""
    import pandas

    meta = pandas.DataFrame({
        "file": pandas.Series([], dtype=object), "key": pandas.Series([], dtype=object),
        **{name: pandas.Series([], dtype="float64")
           for name in ("start", "end", "row_level_db", "column_level_db", "confidence")},
        "channel": pandas.Series([], dtype="int64"), "channels": pandas.Series([], dtype=object)})
    return results_bag(paths, npartitions, **options).map(_press_rows).flatten().to_dataframe(meta=meta)
