"""The cluster a batch runs on: a local one started for it, or a running scheduler's.

Either is checked before any file is handed out, so that a cluster that cannot work ends the
batch at once with its cause rather than leaving it waiting, or recording files it never decoded.
"""

import asyncio
import logging
import multiprocessing
import socket
from typing import Optional, Tuple

# How long, by default, the first workers may take to start (a local cluster) or to join (a
# scheduler).
WORKER_WAIT_SECONDS = 60
# How long the probe of a scheduler Dask could not connect to may take.
CONNECT_PROBE_SECONDS = 5


class ClusterError(Exception):
    """The cluster could not be started or reached: nothing was decoded."""


def _worker_process_ready() -> None:
    """Runs in a process started as a nanny starts its worker: imports what a worker needs."""
    import distributed  # noqa: F401

    from .. import _dtmf  # noqa: F401


def _exit_described(exitcode: int) -> str:
    return "was killed by signal %d" % -exitcode if exitcode < 0 else "exited with status %d" % exitcode


def check_worker_processes(wait_seconds: float = WORKER_WAIT_SECONDS) -> None:
    """Starts one process the way the nannies start their workers and waits for it.

    Raises ClusterError naming the cause when the system cannot make the locks the nannies
    need (no writable /dev/shm) or the process does not start and import the module.
    """
    import dask

    context = multiprocessing.get_context(dask.config.get("distributed.worker.multiprocessing-method"))
    try:
        context.Lock()
    except OSError as error:
        raise ClusterError("the local cluster's worker processes cannot start: a process lock cannot be made "
                           "(%s; multiprocessing needs a writable /dev/shm)" % error) from None
    process = context.Process(target=_worker_process_ready, name="dtmf.batch worker check", daemon=True)
    try:
        process.start()
    except OSError as error:
        raise ClusterError("the local cluster's worker processes cannot start: %s" % error) from None
    process.join(wait_seconds)
    if process.exitcode is None:
        process.kill()
        process.join()
        raise ClusterError("the local cluster's worker processes cannot start: one took more than %g s"
                           % wait_seconds)
    if process.exitcode != 0:
        raise ClusterError("the local cluster's worker processes cannot start: one %s as it started"
                           % _exit_described(process.exitcode))


def _innermost(error: BaseException) -> BaseException:
    while error.__cause__ is not None or error.__context__ is not None:
        error = error.__cause__ or error.__context__
    return error


def _described(error: BaseException) -> str:
    return "%s: %s" % (type(error).__name__, error) if str(error) else type(error).__name__


def start_local(workers: int, wait_seconds: float = WORKER_WAIT_SECONDS):
    """A local cluster of `workers` single-threaded worker processes and its client."""
    import dask
    from distributed import Client, LocalCluster

    check_worker_processes(wait_seconds)
    # The cluster lives and dies with this command, so everything of it, the nodes' HTTP servers
    # too, listens on loopback only. The workers' statistical profiler feeds only the dashboard,
    # and costs a millisecond or two per file.
    dask.config.set({"distributed.worker.profile.enabled": False})
    try:
        # death_timeout bounds each nanny's wait for its worker.
        cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host="127.0.0.1",
                               dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                               silence_logs=logging.ERROR, death_timeout=wait_seconds)
    except Exception as error:  # noqa: BLE001 - whatever stopped the cluster is its cause
        cause = _innermost(error)
        raise ClusterError("the local cluster did not start: %s" % _described(cause)) from None
    try:
        return Client(cluster), cluster
    except Exception as error:  # noqa: BLE001
        cluster.close()
        raise ClusterError("no client for the local cluster: %s" % _described(_innermost(error))) from None


def _connection_failure(address: str) -> Optional[OSError]:
    """Why a TCP connection to `address` (tcp://HOST:PORT) fails, or None when it does not."""
    host, _, port = address.rpartition("://")[2].rpartition(":")
    try:
        socket.create_connection((host.strip("[]"), int(port)), timeout=CONNECT_PROBE_SECONDS).close()
    except OSError as error:
        return error
    except ValueError:  # not HOST:PORT
        return None
    return None


def connect(address: str, wait_seconds: float = WORKER_WAIT_SECONDS):
    """A client of the running scheduler at `address`, once at least one worker has joined it."""
    from distributed import Client

    try:
        client = Client(address)
    except Exception as error:  # noqa: BLE001 - an unreachable or refusing scheduler
        cause = _innermost(error)
        if isinstance(cause, (asyncio.CancelledError, TimeoutError)):
            # Dask's retries ran out of time; the system says why the address does not answer.
            cause = _connection_failure(address) or cause
        raise ClusterError("cannot reach the scheduler at %s: %s" % (address, _described(cause))) from None
    try:
        client.wait_for_workers(1, timeout=wait_seconds)
    except TimeoutError:
        client.close()
        raise ClusterError("no worker joined the scheduler at %s within %g s" % (address, wait_seconds)) from None
    return client


def start(scheduler: Optional[str], workers: int,
          wait_seconds: float = WORKER_WAIT_SECONDS) -> Tuple[object, Optional[object]]:
    """(client, local cluster or None): the scheduler's when one is named, else a local cluster's."""
    if scheduler:
        return connect(scheduler, wait_seconds), None
    return start_local(workers, wait_seconds)
