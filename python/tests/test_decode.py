"""dtmf.decode: the presses of dtmf2 decode for the same file and options, and its errors."""

import errno
import io
import os
import pathlib
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import dtmf
from conftest import read_wav, rounded, run_tool, ticks_during, tool_files, tool_json, write_wav


@pytest.fixture(scope="module")
def recordings(dtmf2, tmp_path_factory):
    folder = tmp_path_factory.mktemp("decode")
    made = {}
    for name, args in {
        "noisy8k.wav": ["159D#*", "--rate", "8000", "--snr", "12", "--tone", "60", "--pause", "50"],
        "stereo44k.flac": ["0123456789", "--rate", "44100", "--channels", "2", "--level", "-15"],
        "quiet16k.ogg": ["ABCD", "--rate", "16000", "--level", "-20"],
    }.items():
        run_tool(dtmf2, "generate", *args, "-o", str(folder / name))
        made[name] = str(folder / name)
    # Different keys in each channel, so that choosing one shows.
    left = dtmf.generate("1234", rate=8000)
    right = dtmf.generate("9876", rate=8000)
    made["split.wav"] = str(folder / "split.wav")
    write_wav(made["split.wav"], np.stack([left, right], axis=1), 8000)
    return made


@pytest.mark.parametrize("name, options, flags", [
    ("noisy8k.wav", {}, []),
    ("noisy8k.wav", {"quality": 4}, ["--quality", "4"]),
    ("noisy8k.wav", {"threshold": 30}, ["--threshold", "30"]),
    ("noisy8k.wav", {"block": 800}, ["--block", "800"]),
    ("stereo44k.flac", {}, []),
    ("stereo44k.flac", {"block": 4411}, ["--block", "4411"]),
    ("quiet16k.ogg", {"quality": 2}, ["--quality", "2"]),
    ("noisy8k.wav", {"literal": True}, ["--literal"]),
    ("noisy8k.wav", {"literal": True, "quality": 4, "block": 800}, ["--literal", "--quality", "4", "--block", "800"]),
    ("noisy8k.wav", {"min_duration_ms": 55.0, "max_twist_db": 3.0}, ["--min-duration", "55", "--max-twist", "3"]),
    ("split.wav", {"literal": True}, ["--literal"]),
    # Both channels together hold two keys at once, which the verified detector rejects.
    ("split.wav", {"channel": 1}, ["--channel", "1"]),
    ("split.wav", {"channel": 2}, ["--channel", "2"]),
])
def test_gives_the_presses_of_the_tool(dtmf2, recordings, name, options, flags):
    path = recordings[name]
    keys, seconds, presses = tool_json(dtmf2, *flags, path)[path]
    result = dtmf.decode(path, **options)
    assert result.keys == keys and keys
    assert rounded(result.presses) == presses
    assert round(result.seconds, 3) == seconds
    assert result.path == path
    literal = options.get("literal", False)
    assert all((p.confidence == 0.0) == literal for p in result.presses)


def test_takes_any_form_of_path(recordings):
    path = recordings["noisy8k.wav"]
    expected = dtmf.decode(path).presses
    assert dtmf.decode(pathlib.Path(path)).presses == expected
    assert dtmf.decode(os.fsencode(path)).presses == expected


@pytest.mark.parametrize("name", ["noisy8k.wav", "stereo44k.flac", "quiet16k.ogg"])
@pytest.mark.parametrize("form", ["bytes", "bytearray", "memoryview", "BytesIO", "open file"])
def test_takes_the_contents_of_a_file(recordings, name, form):
    path = recordings[name]
    expected = dtmf.decode(path)
    contents = pathlib.Path(path).read_bytes()
    source = {"bytes": lambda: contents, "bytearray": lambda: bytearray(contents),
              "memoryview": lambda: memoryview(contents), "BytesIO": lambda: io.BytesIO(contents),
              "open file": lambda: open(path, "rb")}[form]()
    result = dtmf.decode(source)
    assert result.presses == expected.presses and result.seconds == expected.seconds
    assert result.path == (path if form == "open file" else "<bytes>")


@pytest.mark.parametrize("source, exception, message", [
    (b"RIFF\0\0\0\0WAVEnot really", OSError, "<bytes>"),
    (io.StringIO("text"), TypeError, "binary mode"),
    (42, TypeError, "path must be str, bytes, os.PathLike, a bytes-like object or a binary file object, not int"),
])
def test_contents_it_cannot_read(source, exception, message):
    with pytest.raises(exception, match=message) as raised:
        dtmf.decode(source)
    if exception is OSError:
        assert raised.value.errno == errno.EIO and raised.value.partial is None


# (bytes holding a NUL are the contents of a file, not a path)
@pytest.mark.parametrize("form", [str, pathlib.PurePath])
def test_a_nul_in_a_path_is_refused_as_open_refuses_it(recordings, form):
    path = form(recordings["noisy8k.wav"] + "\0x")
    with pytest.raises(ValueError, match="embedded null byte"):
        open(path, "rb")
    with pytest.raises(ValueError, match="embedded null byte"):
        dtmf.decode(path)


@pytest.mark.parametrize("rate", [999, 768001])
def test_rates_outside_the_tools_limits_are_refused(dtmf2, tmp_path, rate):
    path = str(tmp_path / "rate.wav")
    write_wav(path, np.zeros(rate // 10, np.int16), rate)
    assert "outside 1000 to 768000 Hz" in tool_files(dtmf2, path)[path]["error"]
    with pytest.raises(OSError, match="sample rate %d Hz is outside 1000 to 768000 Hz" % rate):
        dtmf.decode(path)


def test_the_chosen_channel_alone(recordings):
    assert dtmf.decode(recordings["split.wav"], channel=1).keys == "1234"
    assert dtmf.decode(recordings["split.wav"], channel=2).keys == "9876"


# The tool counts channels from 1, a Press from 0; a channel chosen alone is named as in the file.
@pytest.mark.parametrize("name, options, flags, named", [
    ("split.wav", {"channel": 2}, ["--channel", "2"], (1, (1,))),
    ("stereo44k.flac", {"mix_channels": True}, ["--mix"], (0, (0,))),
    ("stereo44k.flac", {}, [], None),
    ("noisy8k.wav", {}, [], (0, (0,))),
])
def test_presses_name_the_channels_the_tool_names(dtmf2, recordings, name, options, flags, named):
    path = recordings[name]
    events = tool_files(dtmf2, *flags, path)[path]["events"]
    presses = dtmf.decode(path, **options).presses
    assert presses and len(presses) == len(events)
    assert [(p.channel, p.channels) for p in presses] == [
        (e["channel"] - 1, tuple(c - 1 for c in e["channels"])) for e in events]
    if named is not None:
        assert all((p.channel, p.channels) == named for p in presses)


# Needs the detector that hears each channel of stereo on its own: a different key on each
# channel at the same time is two presses, one on each.
def test_each_channel_of_stereo_is_heard_on_its_own(recordings):
    presses = dtmf.decode(recordings["split.wav"]).presses
    assert sorted((p.channel, p.key) for p in presses) == [(0, k) for k in "1234"] + [(1, k) for k in "6789"]
    assert all(p.channels == (p.channel,) for p in presses)


@pytest.fixture(scope="module")
def bad_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("bad")
    (folder / "text.wav").write_text("not audio at all\n")
    (folder / "empty.wav").write_bytes(b"")
    locked = folder / "locked.wav"
    write_wav(locked, dtmf.generate("1"), 8000)
    locked.chmod(0)
    return folder


@pytest.mark.parametrize("name, exception, code", [
    ("missing.wav", FileNotFoundError, errno.ENOENT),
    ("text.wav", OSError, errno.EIO),
    ("empty.wav", OSError, errno.EIO),
    (".", OSError, errno.EIO),
])
def test_unreadable_files_raise_os_error_naming_the_file(bad_files, name, exception, code):
    path = str(bad_files / name)
    with pytest.raises(exception) as raised:
        dtmf.decode(path)
    assert raised.value.errno == code
    assert raised.value.filename == path and raised.value.partial is None
    assert path in str(raised.value)


def test_a_file_cut_short_raises_os_error_with_the_presses_before_the_cut(dtmf2, recordings, tmp_path):
    whole = open(recordings["noisy8k.wav"], "rb").read()
    path = str(tmp_path / "cut.wav")
    with open(path, "wb") as cut:
        cut.write(whole[:len(whole) * 2 // 3])
    expected = tool_files(dtmf2, path)[path]
    with pytest.raises(OSError) as raised:
        dtmf.decode(path)
    assert raised.value.filename == path and raised.value.strerror == expected["error"]
    partial = raised.value.partial
    assert partial.keys == expected["keys"] and len(partial.keys) >= 3
    assert rounded(partial.presses) == [(e["key"], e["start"], e["end"]) for e in expected["events"]]
    assert round(partial.seconds, 3) == expected["seconds"]


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files without read permission")
def test_a_file_without_read_permission_raises_permission_error(bad_files):
    with pytest.raises(PermissionError):
        dtmf.decode(str(bad_files / "locked.wav"))


def test_a_channel_the_file_lacks_is_an_os_error(recordings):
    with pytest.raises(OSError, match="no channel 3"):
        dtmf.decode(recordings["split.wav"], channel=3)


@pytest.mark.parametrize("options, message", [
    ({"quality": 0}, "quality must be from 1 to 4"),
    ({"quality": 5}, "quality must be from 1 to 4"),
    ({"threshold": 0}, "threshold must be from 1 to 90"),
    ({"threshold": 91}, "threshold must be from 1 to 90"),
    ({"block": 0}, "block must be from 1"),
    ({"block": 1 << 30}, "block must be from 1"),
    ({"channel": 0}, "channel counts from 1"),
    ({"literal": True, "merge_gap_ms": 5.0}, "merge_gap_ms tunes the verified detector"),
    ({"literal": True, "mix_channels": True}, "mix_channels is the verified detector's"),
    ({"channel": 2, "mix_channels": True}, "mix_channels and channel exclude each other"),
    ({"min_tone_share": -0.1}, "min_tone_share must be from 0.0 to 1.0"),
])
def test_settings_out_of_range_raise_value_error(recordings, options, message):
    with pytest.raises(ValueError, match=message):
        dtmf.decode(recordings["noisy8k.wav"], **options)


def test_other_threads_run_while_a_file_is_decoded(dtmf2, tmp_path):
    path = str(tmp_path / "long.wav")
    run_tool(dtmf2, "generate", "5" * 600, "--rate", "48000", "--snr", "20", "-o", path)
    # With the interpreter held for the whole call, the ticker could not have run inside it.
    assert ticks_during(lambda: dtmf.decode(path)) >= 3


def test_ctrl_c_stops_a_long_decoding_within_a_second_with_the_keys_so_far(tmp_path):
    path = str(tmp_path / "long.wav")
    keys = dtmf.generate("1234567890", rate=8000, snr_db=20)
    write_wav(path, np.tile(keys, 300), 8000)  # 10.5 min, decoded for seconds in pushes of one sample
    script = ("import signal, sys, time, dtmf\n"
              "print('started', flush=True)\n"
              "try:\n    dtmf.decode(sys.argv[1], block=1)\n"
              "except KeyboardInterrupt as stop:\n"
              "    print(time.monotonic(), stop.partial.keys, stop.partial.seconds, flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script, path], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n"
        time.sleep(1.0)
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        stopped, found, seconds = child.stdout.readline().split()
        assert child.wait(10) == 0
    finally:
        child.kill()
    assert float(stopped) - sent < 1.0
    assert found and ("1234567890" * 300).startswith(found) and 0 < float(seconds) < 300 * len(keys) / 8000


def test_read_gives_the_samples_as_the_file_holds_them(recordings, tmp_path):
    path = recordings["split.wav"]
    stored = read_wav(path)
    samples, rate = dtmf.read(path)
    assert rate == 8000 and samples.dtype == np.int16 and np.array_equal(samples, stored)
    assert np.array_equal(dtmf.read(path, channel=2)[0], stored[:, 1])
    assert np.array_equal(dtmf.read(pathlib.Path(path).read_bytes())[0], stored)
    with pytest.raises(FileNotFoundError):
        dtmf.read(str(tmp_path / "missing.wav"))
