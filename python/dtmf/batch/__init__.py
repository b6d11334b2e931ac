"""Decoding of many recordings on a Dask cluster, one task per file.

``python3 -m dtmf.batch FILES... --out results.csv`` decodes on a local cluster with one worker
process per core; ``--scheduler ADDRESS`` uses a running cluster instead. Results are appended
as each file finishes, so a rerun with the same output decodes only the files not yet recorded.

``results_bag(paths)`` and ``presses_dataframe(paths)`` give the same decoding as Dask
collections: a bag of dtmf.DecodeResult and a data frame of presses.
"""

from .dask_collections import presses_dataframe, results_bag
from .names import escape_name, unescape_name
from .run import BatchSummary, run_batch

__all__ = ["BatchSummary", "escape_name", "presses_dataframe", "results_bag", "run_batch", "unescape_name"]
