"""dtmf.plot and python3 -m dtmf.plot: the keys drawn where they are, read from the figure's
artists and text, not from pixels."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest

import dtmf
from conftest import run_tool, write_wav

matplotlib = pytest.importorskip("matplotlib")
from matplotlib.patches import Rectangle  # noqa: E402


def x_extent(patch):
    if isinstance(patch, Rectangle):
        return patch.get_x(), patch.get_x() + patch.get_width()
    xs = np.asarray(patch.get_xy())[:, 0]
    return xs.min(), xs.max()


def labels(axes):
    """(key, x) of each key label on a waveform's axes."""
    return [(t.get_text(), t.get_position()[0]) for t in axes.texts if t.get_gid() == "key"]


def spans(axes, gid):
    return sorted(x_extent(p) for p in axes.patches if p.get_gid() == gid)


@pytest.fixture(scope="module")
def split(tmp_path_factory):
    """Stereo with other keys on each channel."""
    path = str(tmp_path_factory.mktemp("plot") / "split.wav")
    write_wav(path, np.stack([dtmf.generate("1234", rate=8000), dtmf.generate("9876", rate=8000)], axis=1), 8000)
    return path


def test_each_channel_shows_its_own_keys_where_they_lie(split):
    result = dtmf.decode(split)
    figure = dtmf.plot(split, redactions=[(0.25, 0.45), {"start": 0.6, "end": 0.7, "channels": [2]}])
    axes = figure.axes
    assert len(axes) == 4  # waveform and spectrogram of each channel
    for channel in (0, 1):
        presses = [p for p in result.presses if channel in p.channels]
        wave, spectrum = axes[2 * channel], axes[2 * channel + 1]
        assert "".join(key for key, _ in labels(wave)) == ("1234", "9876")[channel]
        for (key, x), press in zip(labels(wave), presses):
            assert key == press.key and press.start < x < press.end
        assert spans(wave, "key") == spans(spectrum, "key") == pytest.approx([(p.start, p.end) for p in presses])
        assert "channel %d" % (channel + 1) in wave.get_ylabel() and "Hz" in spectrum.get_ylabel()
        # The report's channels count from 1: the second span is on the second channel alone.
        expected = [(0.25, 0.45)] + ([(0.6, 0.7)] if channel == 1 else [])
        assert spans(wave, "redaction") == spans(spectrum, "redaction") == pytest.approx(expected)
    assert axes[-1].get_xlabel() == "time (s)" and axes[-1].get_xlim() == pytest.approx((0, result.seconds))
    legend = [t.get_text() for t in axes[0].get_legend().get_texts()]
    assert legend == ["key press (its key above)", "redacted"]
    assert figure._suptitle.get_text() == "split.wav: keys %s" % result.keys


def test_one_channel_alone_and_a_file_without_keys(split, tmp_path):
    figure = dtmf.plot(split, channel=2)
    assert len(figure.axes) == 2 and "".join(k for k, _ in labels(figure.axes[0])) == "9876"
    silent = str(tmp_path / "silent.wav")
    write_wav(silent, np.zeros(4000, np.int16), 8000)
    figure = dtmf.plot(open(silent, "rb"))
    assert labels(figure.axes[0]) == [] and figure._suptitle.get_text() == "silent.wav: keys (none)"


def test_the_command_draws_the_tools_redaction_report(dtmf2, split, tmp_path):
    report = tmp_path / "report.json"
    completed = run_tool(dtmf2, "redact", split, "-o", str(tmp_path / "redacted.wav"), "--format", "json")
    report.write_text(completed.stdout)
    reported = json.loads(completed.stdout)["files"][0]["spans"]
    out = tmp_path / "keys.svg"
    env = dict(os.environ, MPLCONFIGDIR=str(tmp_path))
    command = [sys.executable, "-m", "dtmf.plot", split, "-o", str(out), "--redactions", str(report)]
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    assert done.returncode == 0, done.stderr
    svg = out.read_text()
    # Each span on the waveform and the spectrogram of each channel it names (every channel when none).
    assert svg.startswith("<?xml") and svg.count('id="redaction') == sum(2 * len(s.get("channels", [1, 2]))
                                                                         for s in reported)
    assert svg.count('id="key') >= 3 * len(dtmf.decode(split).presses)
    png = tmp_path / "keys.png"
    assert subprocess.run(command[:5] + [str(png)], env=env).returncode == 0
    assert png.read_bytes().startswith(b"\x89PNG")


@pytest.mark.parametrize("arguments, message", [
    (["missing.wav", "-o", "x.png"], "No such file or directory"),
    (["SPLIT", "-o", "x.png", "--span", "3:1"], "a span runs from a start to a later end"),
])
def test_the_command_refuses_what_it_cannot_draw(split, tmp_path, arguments, message):
    arguments = [split if a == "SPLIT" else a for a in arguments]
    done = subprocess.run([sys.executable, "-m", "dtmf.plot", *arguments], capture_output=True, text=True,
                          cwd=str(tmp_path), env=dict(os.environ, MPLCONFIGDIR=str(tmp_path)))
    assert done.returncode != 0 and message in done.stderr
