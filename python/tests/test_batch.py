"""python3 -m dtmf.batch on a local cluster of four worker processes: the results of
dtmf2 decode -j for the same files, each file recorded once even when a worker dies or the
batch is interrupted and run again; a cluster whose workers cannot start ends the batch at once."""

import csv
import json
import os
import random
import resource
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

import numpy as np
import pytest

import dtmf
import dtmf.batch
from conftest import tool_files, tool_json, write_wav

WORKERS = 4
RECORDINGS = 200


@pytest.fixture(scope="module")
def recordings(tmp_path_factory):
    """Short recordings of a few random keys each, at two rates, mono and stereo."""
    folder = tmp_path_factory.mktemp("recordings")
    chooser = random.Random(14)
    paths = []
    for index in range(RECORDINGS):
        rate = (8000, 16000)[index % 2]
        keys = "".join(chooser.choice("0123456789*#ABCD") for _ in range(chooser.randint(1, 5)))
        samples = dtmf.generate(keys, rate=rate, snr_db=chooser.uniform(12, 30), seed=index,
                                tone_ms=chooser.choice([50, 70, 100]), pause_ms=60)
        if index % 5 == 0:
            samples = np.stack([samples, samples], axis=1)
        path = str(folder / ("call %03d.wav" % index))  # a space, so that names are quoted right
        write_wav(path, samples, rate)
        paths.append(path)
    return paths


@pytest.fixture(scope="module")
def expected(dtmf2, recordings):
    """What dtmf2 decode -j gives: {file: ("ok", seconds, presses)}."""
    decoded = tool_json(dtmf2, "-j", str(WORKERS), *recordings)
    assert len(decoded) == RECORDINGS
    return {path: ("ok", seconds, presses) for path, (_, seconds, presses) in decoded.items()}


def start_batch(out, files, *options, env=None, wrapper=()):
    return subprocess.Popen([*wrapper, sys.executable, "-m", "dtmf.batch", "--workers", str(WORKERS),
                             "--out", str(out), *options, *files], stderr=subprocess.PIPE, text=True, env=env)


def finish(batch, timeout=120):
    _, stderr = batch.communicate(timeout=timeout)
    return batch.returncode, stderr


def recorded(out):
    """{file: (status, seconds, presses)}, failing on a file recorded twice."""
    files, presses = {}, {}
    if str(out).endswith(".jsonl"):
        with open(out, encoding="utf-8") as lines:
            records = [json.loads(line) for line in lines]
    else:
        with open(out, newline="", encoding="utf-8") as table:
            records = list(csv.DictReader(table))
        for record in records:
            for field in ("start", "end", "seconds"):
                record[field] = float(record[field]) if record.get(field) else None
    for record in records:
        path = record["file"]
        assert path not in files, "%s recorded twice" % path
        if record["record"] == "press":
            presses.setdefault(path, []).append((record["key"], record["start"], record["end"]))
        else:
            files[path] = (record["status"], record["seconds"], presses.pop(path, []))
    assert not presses, "press rows without their file row: %s" % list(presses)
    return files


def files_recorded(out):
    try:
        with open(out, encoding="utf-8") as text:
            return sum(1 for line in text if ',file,' in line or '"record": "file"' in line)
    except FileNotFoundError:
        return 0


def wait_for_records(out, count, batch):
    deadline = time.monotonic() + 60
    while files_recorded(out) < count:
        assert batch.poll() is None, "the batch ended before %d files were recorded" % count
        assert time.monotonic() < deadline
        time.sleep(0.005)


def test_gives_the_results_of_the_tool_and_an_error_row_for_each_bad_file(dtmf2, tmp_path, recordings, expected):
    junk = tmp_path / "junk.wav"
    junk.write_text("not audio\n")
    missing = str(tmp_path / "missing.wav")
    # Cut short: the presses before the cut are recorded, as dtmf2 prints them, with an error row.
    cut = str(tmp_path / "cut.wav")
    whole = dtmf.generate("147*", rate=8000)
    write_wav(cut, whole, 8000)
    os.truncate(cut, os.path.getsize(cut) - whole.nbytes // 3)
    tool_cut = tool_files(dtmf2, cut)[cut]
    assert tool_cut["events"]
    # A LIST chunk whose entry sends libsndfile's parser back to itself: refused before it is parsed.
    loop = tmp_path / "loop.wav"
    fmt = struct.pack("<IHHIIHH", 16, 1, 1, 8000, 16000, 2, 16)
    listed = b"LIST" + struct.pack("<I", 0xFFFFFFF0) + b"INFO" + b"\xff" * 4 + struct.pack("<I", 0xFFFFFFF8)
    loop.write_bytes((b"RIFF" + struct.pack("<I", 0x670) + b"WAVEfmt " + fmt + listed).ljust(273, b"\xff"))
    bad = [str(junk), missing, cut, str(loop)]
    out = tmp_path / "results.csv"
    status, stderr = finish(start_batch(out, [*bad, *recordings], "--progress"))
    assert status == 1, stderr
    total = RECORDINGS + len(bad)
    assert "] %d/%d files, 0.0" % (total, total) in stderr and "x real time" in stderr
    assert "%d files: %d decoded, 4 failed, 0 already recorded" % (total, RECORDINGS) in stderr
    results = recorded(out)
    assert results.pop(str(junk)) == ("error", 0.0, [])
    assert results.pop(missing) == ("error", 0.0, [])
    assert results.pop(str(loop)) == ("error", 0.0, [])
    assert results.pop(cut) == ("error", tool_cut["seconds"],
                                [(e["key"], e["start"], e["end"]) for e in tool_cut["events"]])
    assert results == expected
    with open(out, newline="", encoding="utf-8") as table:
        errors = {row["file"]: row["error"] for row in csv.DictReader(table) if row["status"] == "error"}
    assert errors == {str(junk): "not a readable audio file (Format not recognised.)",
                      missing: "No such file or directory", cut: tool_cut["error"],
                      str(loop): "damaged WAV file: its 'LIST' chunk at byte 36 declares 4294967280 bytes, "
                                 "past the end of the file (273 bytes)"}


def worker_processes(batch):
    """The local cluster's worker processes: children of the batch that multiprocessing spawned."""
    pids = []
    for thread in os.listdir("/proc/%d/task" % batch.pid):
        with open("/proc/%d/task/%s/children" % (batch.pid, thread)) as children:
            pids += [int(pid) for pid in children.read().split()]
    workers = []
    for pid in pids:
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as cmdline:
                if b"spawn_main" in cmdline.read():
                    workers.append(pid)
        except FileNotFoundError:
            pass
    return workers


def rows_by_file(text):
    """The header of a CSV and its rows, a list of them per file in the order written."""
    table = list(csv.reader(text.splitlines()))
    grouped = {}
    for row in table[1:]:
        grouped.setdefault(row[0], []).append(row)
    return table[0], grouped


def test_the_batch_and_the_tool_write_one_csv_schema_with_the_same_rows(dtmf2, tmp_path, recordings):
    """A mono and a stereo recording, one without keys, one whose name is not UTF-8, one cut short,
    one that is not audio and one missing: each tool gives every file the same rows."""
    silent = str(tmp_path / "silent.wav")
    write_wav(silent, np.zeros(8000, np.int16), 8000)
    # Bytes that are no UTF-8 (a Latin-1 letter, an encoded surrogate, an overlong slash, a cut
    # character) beside a backslash and characters that are.
    odd = os.path.join(str(tmp_path),
                       os.fsdecode(b"caf\xe9 \\ \xed\xa0\x80 \xc0\xaf \xe2\x82A \xf0\x9f\x93\x9e \xc3\xa9 1.wav"))
    shutil.copy(recordings[1], odd)
    cut = str(tmp_path / "cut.wav")
    write_wav(cut, dtmf.generate("147*", rate=8000), 8000)
    os.truncate(cut, os.path.getsize(cut) - 8000)
    junk = tmp_path / "junk.wav"
    junk.write_text("not audio\n")
    files = [recordings[0], recordings[5], silent, odd, cut, str(junk), str(tmp_path / "missing.wav")]
    out = tmp_path / "results.csv"
    status, stderr = finish(start_batch(out, files))
    assert status == 1, stderr
    tool = subprocess.run([dtmf2, "decode", "--format", "csv", "-j", "4", *files], capture_output=True)
    assert tool.returncode == 1, tool.stderr
    with open(out, encoding="utf-8") as written:
        batch_header, batch_rows = rows_by_file(written.read())
    tool_header, tool_rows = rows_by_file(tool.stdout.decode("utf-8"))
    assert batch_header == tool_header == dtmf.batch.results.CSV_FIELDS
    assert batch_rows == tool_rows
    assert len(tool_rows) == len(files)
    assert tool_rows[silent] == [[silent, "file", "", "", "", "", "", "", "", "", "1.000", "ok", ""]]
    assert tool_rows[recordings[5]][0][6] == "1+2"  # heard on both channels of the stereo file
    assert dtmf.batch.unescape_name(next(n for n in tool_rows if "caf" in n)) == odd
    # The tool's JSON has the CSV's fields.
    document = json.loads(subprocess.run([dtmf2, "decode", "--format", "json", recordings[0], cut],
                                         capture_output=True).stdout)
    whole, part = document["files"]
    press_fields = set(CSV_PRESS_FIELDS)
    assert set(whole) == {"file", "status", "seconds", "keys", "events"} and whole["status"] == "ok"
    assert {tuple(sorted(e)) for e in whole["events"]} == {tuple(sorted(press_fields))}
    assert part["status"] == "error" and part["error"] == tool_rows[cut][-1][12]


# The columns of a press row that the tool's JSON gives each of its events.
CSV_PRESS_FIELDS = ["key", "start", "end", "channel", "channels", "row_level_db", "column_level_db", "confidence"]


def test_a_results_file_in_the_earlier_columns_is_continued_in_them(tmp_path, recordings, expected):
    out = tmp_path / "results.csv"
    earlier = "file,record,key,start,end,duration,status,error\n"
    name, (status_field, seconds, presses) = recordings[0], expected[recordings[0]]
    rows = "".join("%s,press,%s,%.3f,%.3f,,,\n" % (name, key, start, end) for key, start, end in presses)
    out.write_text(earlier + rows + "%s,file,,,,%.3f,ok,\n" % (name, seconds))
    status, stderr = finish(start_batch(out, recordings[:3]))
    assert status == 0 and "3 files: 2 decoded, 0 failed, 1 already recorded" in stderr, stderr
    with open(out, newline="", encoding="utf-8") as table:
        reader = csv.DictReader(table)
        assert reader.fieldnames == earlier.strip().split(",")
        written = list(reader)
    assert all(None not in row for row in written)  # no row longer than the header
    assert {r["file"]: (r["status"], float(r["duration"])) for r in written if r["record"] == "file"} == {
        p: (expected[p][0], expected[p][1]) for p in recordings[:3]}


def test_a_worker_killed_during_the_run_leaves_every_file_recorded_once(tmp_path, recordings, expected):
    out = tmp_path / "results.jsonl"
    batch = start_batch(out, recordings)
    try:
        wait_for_records(out, 5, batch)
        workers = worker_processes(batch)
        assert len(workers) == WORKERS
        os.kill(workers[0], signal.SIGKILL)
        # Killed while files were still to be decoded, so its tasks had to be run elsewhere.
        assert files_recorded(out) < RECORDINGS
        status, stderr = finish(batch)
    finally:
        batch.kill()
    assert status == 0, stderr
    assert recorded(out) == expected


def test_a_rerun_after_an_interruption_decodes_only_the_missing_files(tmp_path, recordings, expected):
    out = tmp_path / "results.csv"
    batch = start_batch(out, recordings)
    try:
        wait_for_records(out, 20, batch)
        batch.send_signal(signal.SIGINT)
        status, stderr = finish(batch)
    finally:
        batch.kill()
    assert status == 130, stderr
    done = recorded(out)
    assert 20 <= len(done) < RECORDINGS
    # An interruption may also cut the rows of a file short; they are dropped and the file decoded again.
    with open(out, "a", encoding="utf-8") as table:
        table.write('"%s",press,5,0.1' % [p for p in recordings if p not in done][0])

    status, stderr = finish(start_batch(out, recordings))
    assert status == 0, stderr
    assert "%d files: %d decoded, 0 failed, %d already recorded" % (
        RECORDINGS, RECORDINGS - len(done), len(done)) in stderr
    assert recorded(out) == expected

    status, stderr = finish(start_batch(out, recordings))
    assert status == 0 and "all %d files already recorded" % RECORDINGS in stderr


def start_scheduler(folder):
    """dask-scheduler on loopback: (its process, its address)."""
    address_file = folder / "scheduler.json"
    scheduler = subprocess.Popen(["dask-scheduler", "--host", "127.0.0.1", "--port", "0",
                                  "--dashboard-address", "127.0.0.1:0",
                                  "--scheduler-file", str(address_file)], stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not address_file.exists() or not address_file.read_text().strip():
        if scheduler.poll() is not None or time.monotonic() > deadline:
            scheduler.kill()
            raise AssertionError("dask-scheduler did not start")
        time.sleep(0.05)
    return scheduler, json.loads(address_file.read_text())["address"]


def test_runs_on_a_scheduler_and_workers_started_apart(dtmf2, tmp_path, recordings):
    """As on real machines (here on loopback): dask-scheduler, dask-worker ADDRESS, --scheduler."""
    scheduler, address = start_scheduler(tmp_path)
    workers = None
    try:
        workers = subprocess.Popen(["dask-worker", address, "--nworkers", "2", "--nthreads", "1", "--host",
                                    "127.0.0.1", "--dashboard-address", "127.0.0.1:0"], stderr=subprocess.DEVNULL)
        out = tmp_path / "results.csv"
        files = recordings[:40]
        # Options reach the workers: the component's own reports, as dtmf2 --literal gives them.
        status, stderr = finish(subprocess.Popen([sys.executable, "-m", "dtmf.batch", "--scheduler", address,
                                                  "--literal", "--quality", "2", "--out", str(out), *files],
                                                 stderr=subprocess.PIPE, text=True))
        assert status == 0, stderr
        literal = tool_json(dtmf2, "--literal", "--quality", "2", *files)
        assert recorded(out) == {path: ("ok", seconds, presses) for path, (_, seconds, presses) in literal.items()}
    finally:
        for process in (workers, scheduler):
            if process is not None:
                process.terminate()
                process.wait(timeout=30)


# Run first by the batch's interpreter (and by every process it spawns, found on PYTHONPATH): makes
# the batch's process locks fail as they do without a writable /dev/shm, or the worker processes
# exit as they start.
FAILING_START = """\
import os, sys
spawned = "--multiprocessing-fork" in sys.orig_argv
if os.environ["FAIL"] == "lock" and not spawned:
    import multiprocessing.synchronize
    def refuse(self, *args, **kwargs):
        raise PermissionError(13, "Permission denied")
    multiprocessing.synchronize.SemLock.__init__ = refuse
if os.environ["FAIL"] == "exit" and spawned:
    os._exit(3)
"""


def read_only_shm():
    """A command prefix that runs its command with a read-only /dev/shm of its own, as root or
    not (a user namespace), or None where namespaces cannot be made."""
    if shutil.which("unshare") is None:
        return None
    wrapper = ["unshare", "--map-root-user", "--mount", "sh", "-c", 'mount -t tmpfs -o ro tmpfs /dev/shm && exec "$@"',
               "read-only-shm"]
    if subprocess.run([*wrapper, "true"], capture_output=True).returncode != 0:
        return None
    return wrapper


@pytest.mark.parametrize("failure, cause", [
    ("lock", "a process lock cannot be made ([Errno 13] Permission denied; multiprocessing needs a writable /dev/shm)"),
    ("exit", "one exited with status 3 as it started"),
    ("read-only /dev/shm", "a process lock cannot be made ([Errno 30] Read-only file system; "
                           "multiprocessing needs a writable /dev/shm)"),
])
def test_workers_that_cannot_start_end_the_batch_at_once_and_a_rerun_decodes_everything(
        tmp_path, recordings, expected, failure, cause):
    env, wrapper = dict(os.environ), ()
    if failure == "read-only /dev/shm":
        wrapper = read_only_shm()
        if wrapper is None:
            pytest.skip("no mount namespace can be made here (unshare)")
    else:
        site = tmp_path / "site"
        site.mkdir()
        (site / "sitecustomize.py").write_text(FAILING_START)
        env.update(FAIL=failure, PYTHONPATH=os.pathsep.join([str(site), env.get("PYTHONPATH", "")]))
    out = tmp_path / "results.csv"
    files = recordings[:20]
    batch = start_batch(out, files, env=env, wrapper=wrapper)
    try:
        # Bounded: the batch used to wait for its workers for ever.
        status, stderr = finish(batch, timeout=30)
    finally:
        batch.kill()
    assert status == 3, stderr
    assert stderr.strip().splitlines()[-1] == (
        "dtmf.batch: the local cluster's worker processes cannot start: %s; no file was decoded" % cause)
    assert recorded(out) == {}

    status, stderr = finish(start_batch(out, files))
    assert status == 0, stderr
    assert recorded(out) == {path: expected[path] for path in files}


def test_a_scheduler_that_cannot_be_reached_ends_the_batch_with_its_cause(tmp_path, recordings):
    with socket.socket() as unused:
        unused.bind(("127.0.0.1", 0))
        address = "tcp://127.0.0.1:%d" % unused.getsockname()[1]
    out = tmp_path / "results.csv"
    # Dask's own connection timeout (30 s), shortened.
    env = dict(os.environ, DASK_DISTRIBUTED__COMM__TIMEOUTS__CONNECT="2s")
    status, stderr = finish(start_batch(out, recordings[:5], "--scheduler", address, env=env), timeout=60)
    assert status == 3, stderr
    assert stderr.strip().splitlines()[-1] == (
        "dtmf.batch: cannot reach the scheduler at %s: ConnectionRefusedError: [Errno 111] Connection refused; "
        "no file was decoded" % address)
    assert recorded(out) == {}


def test_a_scheduler_no_worker_joins_ends_the_batch_after_the_wait(tmp_path, recordings):
    scheduler, address = start_scheduler(tmp_path)
    try:
        out = tmp_path / "results.csv"
        status, stderr = finish(start_batch(out, recordings[:5], "--scheduler", address, "--worker-wait", "2"),
                                timeout=60)
    finally:
        scheduler.terminate()
        scheduler.wait(timeout=30)
    assert status == 3, stderr
    assert stderr.strip().splitlines()[-1] == (
        "dtmf.batch: no worker joined the scheduler at %s within 2 s; no file was decoded" % address)
    assert recorded(out) == {}


def test_one_name_per_file_and_failed_files_retried(tmp_path, recordings, expected):
    folder = tmp_path / "in"
    folder.mkdir()
    shutil.copy(recordings[0], folder / "a.wav")
    a, gone = str(folder / "a.wav"), str(folder / "gone.wav")
    out = tmp_path / "results.csv"

    def batch(*options):
        # Relative names, from a folder the cluster's workers need not share.
        return finish(subprocess.Popen(
            [sys.executable, "-m", "dtmf.batch", "--workers", "2", "--out", str(out), *options,
             "in/a.wav", "./in/a.wav", "in//./a.wav", a, "in/gone.wav"], cwd=str(tmp_path), stderr=subprocess.PIPE,
            text=True))

    status, stderr = batch()
    assert status == 1, stderr
    done = recorded(out)
    assert set(done) == {a, gone} and done[a] == expected[recordings[0]] and done[gone][0] == "error"
    status, stderr = batch()
    assert status == 1 and "1 of them with an error row (--retry-failed" in stderr, stderr

    shutil.copy(recordings[0], gone)
    status, stderr = batch("--retry-failed")
    assert status == 0 and "2 files: 1 decoded, 0 failed, 1 already recorded" in stderr, stderr
    with open(out, newline="", encoding="utf-8") as table:
        rows = [r for r in csv.DictReader(table) if r["record"] == "file"]
    rows = [(r["file"], r["status"]) for r in rows]
    assert sorted(rows[:2]) == [(a, "ok"), (gone, "error")] and rows[2:] == [(gone, "ok")]
    status, stderr = batch()
    assert status == 0 and "all 2 files already recorded" in stderr, stderr


def test_a_name_that_is_not_utf8_among_relative_names_with_workers_started_elsewhere(tmp_path, recordings,
                                                                                   expected):
    calls = tmp_path / "calls"
    calls.mkdir()
    names = [os.path.basename(p) for p in recordings[:-1]] + [os.fsdecode(b"caf\xe9 \\ 199.wav")]
    for name, original in zip(names, recordings):
        os.symlink(original, os.path.join(str(calls), name))
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    out = tmp_path / "results.jsonl"
    scheduler, address = start_scheduler(tmp_path)
    workers = None
    try:
        # The workers run in a folder where the batch's relative names mean nothing.
        workers = subprocess.Popen(["dask-worker", address, "--nworkers", str(WORKERS), "--nthreads", "1", "--host",
                                    "127.0.0.1", "--dashboard-address", "127.0.0.1:0"], cwd=str(elsewhere),
                                   stderr=subprocess.DEVNULL)
        batch = subprocess.Popen([sys.executable, "-m", "dtmf.batch", "--scheduler", address, "--out", str(out),
                                  *["calls/" + n for n in names]], cwd=str(tmp_path), stderr=subprocess.PIPE,
                                 text=True)
        status, stderr = finish(batch)
    finally:
        for process in (workers, scheduler):
            if process is not None:
                process.terminate()
                process.wait(timeout=30)
    assert status == 0, stderr
    done = recorded(out)  # read as UTF-8, strictly
    pandas = pytest.importorskip("pandas")
    assert len(pandas.read_json(out, lines=True).query("record == 'file'")) == RECORDINGS
    assert "%s/calls/caf\\xe9 \\\\ 199.wav" % tmp_path in done
    assert {dtmf.batch.unescape_name(name): result for name, result in done.items()} == {
        os.path.join(str(calls), name): expected[original] for name, original in zip(names, recordings)}
    status, stderr = finish(start_batch(out, [str(calls / n) for n in names]))
    assert status == 0 and "all %d files already recorded" % RECORDINGS in stderr, stderr


@pytest.mark.parametrize("content", [
    "notes of the day\n",
    '{"note": 1}\n',
    '[1, 2]\n{"file": "x.wav", "record": "file", "duration": 1.0, "status": "ok", "presses": 0}\n',
])
def test_a_json_lines_output_that_is_not_ours_is_refused_and_left_as_it_was(tmp_path, recordings, content):
    out = tmp_path / "notes.jsonl"
    out.write_text(content)
    status, stderr = finish(start_batch(out, recordings[:1]))
    assert status == 2 and "it is not a JSON-lines results file of dtmf.batch" in stderr, stderr
    assert out.read_text() == content


def test_a_damaged_json_line_drops_only_itself(tmp_path, recordings, expected):
    out = tmp_path / "results.jsonl"
    status, stderr = finish(start_batch(out, recordings[:3]))
    assert status == 0, stderr
    before = out.read_text().splitlines(keepends=True)
    out.write_text("".join(before[:1] + ['{"file": "cut off by hand\n'] + before[1:]))
    status, stderr = finish(start_batch(out, recordings[:4]))
    assert status == 0 and "4 files: 1 decoded, 0 failed, 3 already recorded" in stderr, stderr
    with open(out, encoding="utf-8") as text:
        kept = [json.loads(line) for line in text if line != '{"file": "cut off by hand\n']
    # Every record kept, and the new file's after them.
    assert kept[:len(before)] == [json.loads(line) for line in before]
    assert kept[-1]["file"] == recordings[3] and kept[-1]["record"] == "file"


def small_disk(folder):
    """A command prefix that runs its command with an 8 KiB file system mounted on `folder`, or
    None where namespaces cannot be made."""
    if shutil.which("unshare") is None:
        return None
    wrapper = ["unshare", "--map-root-user", "--mount", "sh", "-c",
               'mount -t tmpfs -o size=8k tmpfs "$0" && exec "$@"', str(folder)]
    if subprocess.run([*wrapper, "true"], capture_output=True).returncode != 0:
        return None
    return wrapper


def test_a_full_disk_is_reported_with_the_output_and_its_own_status(tmp_path, recordings):
    disk = tmp_path / "disk"
    disk.mkdir()
    wrapper = small_disk(disk)
    if wrapper is None:
        pytest.skip("no mount namespace can be made here for a small file system")
    out = disk / "results.csv"
    status, stderr = finish(start_batch(out, recordings, wrapper=wrapper))
    assert status == 4, stderr
    assert any(line.startswith("dtmf.batch: cannot write to %s: No space left on device; the " % out)
               for line in stderr.splitlines()), stderr
    assert "Traceback" not in stderr


@pytest.mark.parametrize("fmt", ["csv", "jsonl"])
def test_a_results_file_cut_off_at_any_byte_is_continued_with_every_file_once(tmp_path, fmt):
    # A full disk or a kill can end the file anywhere, the header and a row's line break
    # included; a rerun must still record each file once, with all of its presses.
    from dtmf.batch.results import ResultsFile
    from dtmf.batch.tasks import FileOutcome

    outcomes = [FileOutcome("/calls/call %d.wav" % i, i != 2, 0.58,
                            [(key, 0.06 + 0.13 * j, 0.13 + 0.13 * j, 0, [0], -10.0, -10.0, 1.0)
                             for j, key in enumerate("B0#"[:i])], "" if i != 2 else "cut short")
                for i in range(4)]
    whole = tmp_path / ("whole." + fmt)
    with ResultsFile(str(whole), fmt) as results:
        for outcome in outcomes:
            results.write(outcome)
    expected = recorded(whole)
    data = whole.read_bytes()
    for cut in range(len(data)):
        out = tmp_path / ("cut." + fmt)
        out.write_bytes(data[:cut])
        with ResultsFile(str(out), fmt) as results:
            for outcome in outcomes:
                results.write(outcome)
        assert recorded(out) == expected, "cut after %d bytes" % cut


def test_an_output_that_cannot_grow_keeps_whole_files_and_a_rerun_finishes(tmp_path, recordings, expected):
    out = tmp_path / "results.csv"

    def limited():
        # Writes past 6000 bytes fail (EFBIG) rather than end the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (6000, 6000))

    batch = subprocess.Popen([sys.executable, "-m", "dtmf.batch", "--workers", str(WORKERS), "--out", str(out),
                              *recordings], stderr=subprocess.PIPE, text=True, preexec_fn=limited)
    status, stderr = finish(batch)
    assert status == 4 and "cannot write to %s: File too large" % out in stderr, stderr
    # The rows of the file whose writing failed are dropped, and the rerun records it and the rest.
    status, stderr = finish(start_batch(out, recordings))
    assert status == 0 and "0 failed" in stderr and " 0 already recorded" not in stderr, stderr
    assert recorded(out) == expected


def test_a_file_that_never_ends_is_recorded_after_the_timeout(tmp_path, recordings, expected):
    fifo = str(tmp_path / "nobody writes.wav")
    os.mkfifo(fifo)
    out = tmp_path / "results.csv"
    files = [fifo, *recordings[:10]]
    status, stderr = finish(start_batch(out, files, "--timeout", "2"), timeout=60)
    assert status == 1, stderr
    done = recorded(out)
    assert done.pop(fifo) == ("error", 0.0, [])
    assert done == {path: expected[path] for path in recordings[:10]}
    with open(out, newline="", encoding="utf-8") as table:
        assert [row["error"] for row in csv.DictReader(table) if row["file"] == fifo] == [
            "not decoded within 2 s (--timeout)"]
    # The rerun does not wait for it again.
    status, stderr = finish(start_batch(out, files), timeout=60)
    assert status == 1 and "1 of them with an error row" in stderr, stderr


def test_a_bag_of_results_and_a_data_frame_of_presses(tmp_path, recordings, expected, monkeypatch):
    from distributed import Client, LocalCluster

    files = recordings[:20]
    missing = str(tmp_path / "missing.wav")
    # Relative names are made absolute on the client, whatever folder the workers run in.
    monkeypatch.chdir(os.path.dirname(files[0]))
    names = [os.path.basename(p) for p in files] + [os.path.relpath(missing)]
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster):
        results = dtmf.batch.results_bag(names, npartitions=4).compute()
        frame = dtmf.batch.presses_dataframe(names, npartitions=4).compute()
    assert [r.path for r in results] == files + [missing]
    assert {r.path: ("ok", round(r.seconds, 3), [(p.key, round(p.start, 3), round(p.end, 3)) for p in r.presses])
            for r in results[:-1]} == {path: expected[path] for path in files}
    assert results[-1].error == "No such file or directory" and results[-1].presses == []
    assert list(frame.columns) == dtmf.batch.dask_collections.PRESS_COLUMNS
    assert len(frame) == sum(len(r.presses) for r in results)
    assert {path: "".join(rows["key"]) for path, rows in frame.groupby("file", sort=False)} == {
        r.path: r.keys for r in results if r.keys}
