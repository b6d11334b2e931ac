"""Press and DecodeResult as records: by name, pickled, as a pandas frame, shown, and carried
through Dask."""

import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import dtmf
from conftest import write_wav

PRESS_FIELDS = ["key", "start", "end", "row_level_db", "column_level_db", "confidence", "channel", "channels"]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("records")
    made = {}
    for keys in ("123", "A#", "9"):
        path = str(folder / ("keys%s.wav" % keys.replace("#", "hash")))
        write_wav(path, dtmf.generate(keys, rate=8000, snr_db=20), 8000)
        made[path] = keys
    # Bytes of the name that are not UTF-8 reach Python as surrogate escapes.
    odd = os.fsdecode(os.fsencode(str(folder)) + b"/caf\xe9.wav")
    write_wav(odd, dtmf.generate("0", rate=8000), 8000)
    made[odd] = "0"
    return made


def test_a_press_by_name(files):
    press = dtmf.decode(_named(files, "123")).presses[0]
    fields = press._asdict()
    assert list(fields) == PRESS_FIELDS and fields == press.to_dict()
    assert fields == {name: getattr(press, name) for name in PRESS_FIELDS}


def test_a_result_by_name_pickled_and_shown(files):
    path = _named(files, "123")
    result = dtmf.decode(path)
    fields = result._asdict()
    assert fields == result.to_dict()
    assert fields["path"] == path and fields["keys"] == "123" and fields["error"] == ""
    assert fields["presses"] == [p._asdict() for p in result.presses] and fields["seconds"] == result.seconds
    copy = pickle.loads(pickle.dumps(result))
    assert copy == result and copy.presses == result.presses and copy.path == path
    shown = repr(result)
    assert shown.startswith("DecodeResult(path=%r, keys='123', seconds=%r, presses=[Press(key='1', start="
                            % (path, result.seconds))
    assert shown.count("Press(") == 3


def test_a_result_with_an_odd_name_and_an_error_survives_pickling(files, tmp_path):
    odd = _named(files, "0")
    assert pickle.loads(pickle.dumps(dtmf.decode(odd))).path == odd
    whole = open(_named(files, "123"), "rb").read()
    cut = str(tmp_path / "cut.wav")
    with open(cut, "wb") as out:
        out.write(whole[:len(whole) * 2 // 3])
    with pytest.raises(OSError) as raised:
        dtmf.decode(cut)
    partial = raised.value.partial
    copy = pickle.loads(pickle.dumps(partial))
    assert copy == partial and copy.error and "error=" in repr(copy)


def _named(files, keys):
    return next(path for path, held in files.items() if held == keys)


def _silence(beside):
    path = os.path.join(os.path.dirname(beside), "silence.wav")
    write_wav(path, np.zeros(8000, np.int16), 8000)
    return path


def test_a_result_as_a_pandas_frame(files):
    pandas = pytest.importorskip("pandas")
    path = _named(files, "123")
    result = dtmf.decode(path)
    frame = result.to_pandas()
    assert list(frame.columns) == ["file"] + PRESS_FIELDS
    assert list(frame["key"]) == ["1", "2", "3"] and set(frame["file"]) == {path}
    assert frame["start"].dtype.kind == "f" and frame["channel"].dtype.kind == "i"
    assert list(frame.itertuples(index=False)) == [tuple([path] + list(p._asdict().values())) for p in result.presses]
    silent = dtmf.decode(_silence(path)).to_pandas()
    assert list(silent.columns) == list(frame.columns) and len(silent) == 0
    assert len(pandas.concat([frame, silent, dtmf.decode(_named(files, "A#")).to_pandas()])) == 5


def test_to_pandas_without_pandas_says_what_it_needs(files):
    script = ("import sys; sys.modules['pandas'] = None; import dtmf\n"
              "try:\n    dtmf.decode(%r).to_pandas()\nexcept ImportError as e:\n    print(e)" % _named(files, "123"))
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout
    assert out.strip() == "DecodeResult.to_pandas needs pandas (Debian: python3-pandas)"


def test_a_dask_bag_of_paths_maps_to_results_on_a_local_cluster(files):
    bag = pytest.importorskip("dask.bag")
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster):
        results = bag.from_sequence(sorted(files), npartitions=2).map(dtmf.decode).compute()
    assert [r.path for r in results] == sorted(files)
    assert [r.keys for r in results] == [files[p] for p in sorted(files)]
    assert results == [dtmf.decode(p) for p in sorted(files)]
