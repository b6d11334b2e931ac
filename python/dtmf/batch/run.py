"""The batch itself: one Dask task per file, results recorded as they arrive."""

import os
from dataclasses import dataclass
from typing import Callable, Dict, Iterable, List, Optional

from distributed import Client, as_completed
from distributed.scheduler import KilledWorker

from .names import ascii_name
from .progress import Progress
from .results import ResultsFile
from .tasks import FileOutcome, decode_file, failed


@dataclass
class BatchSummary:
    files: int = 0            # distinct files asked for
    already_recorded: int = 0  # skipped: recorded by an earlier run
    decoded: int = 0          # recorded by this run, ok
    failed: int = 0           # recorded by this run, with an error row
    presses: int = 0
    audio_seconds: float = 0.0
    wall_seconds: float = 0.0

    def describe(self) -> str:
        rate = self.audio_seconds / self.wall_seconds if self.wall_seconds > 0 else 0.0
        return ("%d files: %d decoded, %d failed, %d already recorded; %d presses in %.2f h of audio "
                "in %.1f s (%.0fx real time)" % (
                    self.files, self.decoded, self.failed, self.already_recorded, self.presses,
                    self.audio_seconds / 3600.0, self.wall_seconds, rate))


def _unique(paths: Iterable[str]) -> List[str]:
    seen = set()
    return [p for p in paths if not (p in seen or seen.add(p))]


def _failure(path: str, error: BaseException) -> FileOutcome:
    if isinstance(error, KilledWorker):
        return failed(path, "its task ended every worker that ran it")
    return failed(path, "%s: %s" % (type(error).__name__, error))


def _task_key(index: int, path: str) -> str:
    # Unique within the run and readable on the dashboard.
    return "dtmf-decode-%d-%s" % (index, ascii_name(os.path.basename(path))[:40])


def run_batch(client: Client, paths: Iterable[str], results: ResultsFile, options: Optional[Dict] = None,
              progress: Optional[Progress] = None,
              on_outcome: Optional[Callable[[FileOutcome], None]] = None,
              timeout: Optional[float] = None) -> BatchSummary:
    """Decodes every path not yet in `results` on `client`'s cluster and records each as it finishes.

    `options` are passed to dtmf.decode; a file not decoded within `timeout` seconds is recorded
    with an error row. A file whose task keeps killing its workers (Dask's allowed-failures) is
    recorded with an error row like any other failing file. OutputWriteError when the results
    cannot be written.
    """
    options = dict(options or {})
    wanted = _unique(paths)
    pending = [p for p in wanted if p not in results.recorded]
    summary = BatchSummary(files=len(wanted), already_recorded=len(wanted) - len(pending))
    progress = progress or Progress(len(pending), draw=False)
    futures = client.map(decode_file, pending, options=options, timeout=timeout,
                         key=[_task_key(i, p) for i, p in enumerate(pending)], pure=False)
    path_of = {future.key: path for future, path in zip(futures, pending)}
    try:
        # Results are gathered in the background and handed over in batches: fetching each one
        # with its own call would cost the client more than a short file's decoding.
        completed = as_completed(futures, with_results=True, raise_errors=False)
        for batch in completed.batches():
            for future, outcome in batch:
                if not isinstance(outcome, FileOutcome):  # (type, exception, traceback) of a failed task
                    outcome = _failure(path_of[future.key], outcome[1] if isinstance(outcome, tuple) else outcome)
                future.release()
                results.write(outcome)
                summary.decoded += 1 if outcome.ok else 0
                summary.failed += 0 if outcome.ok else 1
                summary.presses += len(outcome.presses)
                summary.audio_seconds += outcome.seconds
                progress.add(outcome.ok, outcome.seconds, len(outcome.presses))
                if on_outcome is not None:
                    on_outcome(outcome)
    finally:
        client.cancel([f for f in futures if not f.done()])
        progress.finish()
        summary.wall_seconds = progress.wall_seconds()
    return summary
