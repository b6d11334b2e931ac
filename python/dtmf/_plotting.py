"""dtmf.plot: a recording's waveform and spectrogram, channel by channel, with its detected keys
and redacted spans drawn where they lie."""

import os
from typing import Iterable, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _dtmf

FULL_SCALE = 32768.0
# The telephone band, where the keys' tones lie (697..1633 Hz), and a little above.
SPECTROGRAM_TOP_HZ = 4000.0
SPECTROGRAM_WINDOW_SECONDS = 0.032
SPECTROGRAM_RANGE_DB = 90.0
# Waveforms longer than this many points are drawn as the extremes of each stretch.
WAVEFORM_POINTS = 20000
KEY_COLOUR = "tab:orange"
REDACTION_COLOUR = "0.35"

Span = Union[Tuple[float, float], Mapping]


def _spans(redactions: Optional[Iterable[Span]]) -> List[Tuple[float, float, Optional[Sequence[int]]]]:
    """(start, end, channels counted from 0 or None for all) of each span: pairs, or mappings
    with start, end and optionally channels counted from 1, as dtmf2 redact's JSON report has them."""
    spans = []
    for span in redactions or ():
        if isinstance(span, Mapping):
            channels = span.get("channels")
            spans.append((float(span["start"]), float(span["end"]),
                          None if channels is None else [int(c) - 1 for c in channels]))
        else:
            start, end = span
            spans.append((float(start), float(end), None))
    return spans


def _envelope(samples: np.ndarray, rate: int) -> Tuple[np.ndarray, np.ndarray]:
    """Times and values to draw: every sample, or the lowest and highest of each stretch."""
    if len(samples) <= WAVEFORM_POINTS:
        return np.arange(len(samples)) / rate, samples / FULL_SCALE
    stretch = -(-len(samples) // (WAVEFORM_POINTS // 2))
    padded = np.pad(samples, (0, -len(samples) % stretch), mode="edge").reshape(-1, stretch)
    times = np.repeat(np.arange(len(padded)) * stretch / rate, 2)
    values = np.stack([padded.min(axis=1), padded.max(axis=1)], axis=1).reshape(-1)
    return times, values / FULL_SCALE


def plot(path, *, result=None, redactions: Optional[Iterable[Span]] = None, channel: Optional[int] = None,
         title: Optional[str] = None, **options):
    """A matplotlib Figure of the recording at `path` (anything dtmf.decode takes): for each
    channel its waveform (full scale 1) and its spectrogram up to 4 kHz, time in seconds, each
    detected key shaded where it lies and labelled with its key on the channels it was heard on,
    and each redacted span hatched.

    result      -- the DecodeResult to draw; default: dtmf.decode(path, channel=channel, **options).
    redactions  -- spans to draw as redacted: (start, end) pairs in seconds, or mappings with
                   start, end and channels (from 1) as in dtmf2 redact's JSON report.
    channel     -- draw (and decode) this channel alone, counted from 1.
    title       -- the figure's title; default: the file's name and its keys.

    Needs matplotlib (Debian: python3-matplotlib); no display is needed.
    """
    from matplotlib import mlab
    from matplotlib.figure import Figure
    from matplotlib.patches import Patch

    name = None
    if hasattr(path, "read"):  # read once, used twice
        name, path = getattr(path, "name", None), path.read()
    samples, rate = _dtmf.read(path, channel=channel)
    if result is None:
        result = _dtmf.decode(path, channel=channel, **options)
    name = os.fsdecode(name) if isinstance(name, (str, bytes)) else result.path
    frames = samples.reshape(len(samples), -1)
    channels = frames.shape[1]
    seconds = len(frames) / rate
    spans = _spans(redactions)

    figure = Figure(figsize=(12, 2.6 * 2 * channels), layout="constrained")
    axes = figure.subplots(2 * channels, 1, sharex=True, squeeze=False)[:, 0]
    for index in range(channels):
        # Presses name the file's channels; a channel drawn alone is channel - 1 of the file.
        heard_as = index if channel is None else channel - 1
        wave_axes, spectrum_axes = axes[2 * index], axes[2 * index + 1]
        label = "channel %d" % (heard_as + 1)
        wave_axes.plot(*_envelope(frames[:, index].astype(np.float64), rate), color="tab:blue", linewidth=0.5)
        wave_axes.set_ylim(-1.05, 1.05)
        wave_axes.set_ylabel("%s\namplitude" % label)
        window = max(16, int(rate * SPECTROGRAM_WINDOW_SECONDS))
        power, freqs, times = mlab.specgram(frames[:, index].astype(np.float64) / FULL_SCALE, NFFT=window, Fs=rate,
                                            noverlap=window // 2)
        level = 10.0 * np.log10(np.maximum(power, 1e-20))
        step = window / 2 / rate
        spectrum_axes.imshow(level, origin="lower", aspect="auto", cmap="viridis", interpolation="nearest",
                             vmin=level.max() - SPECTROGRAM_RANGE_DB, vmax=level.max(),
                             extent=(times[0] - step, times[-1] + step, freqs[0], freqs[-1]) if len(times)
                             else (0, seconds, 0, rate / 2))
        spectrum_axes.set_ylim(0, min(rate / 2, SPECTROGRAM_TOP_HZ))
        spectrum_axes.set_ylabel("%s\nfrequency (Hz)" % label)
        for press in result.presses:
            if heard_as not in press.channels:
                continue
            wave_axes.axvspan(press.start, press.end, facecolor=KEY_COLOUR, alpha=0.3, gid="key")
            # Outlined only on the spectrogram, so that the key's tones show through.
            spectrum_axes.axvspan(press.start, press.end, facecolor="none", edgecolor=KEY_COLOUR, linewidth=1.2,
                                  gid="key")
            wave_axes.text((press.start + press.end) / 2, 1.0, press.key, ha="center", va="bottom",
                           fontsize=11, fontweight="bold", color="black", gid="key",
                           transform=wave_axes.get_xaxis_transform())
        for start, end, on in spans:
            if on is not None and heard_as not in on:
                continue
            for drawn in (wave_axes, spectrum_axes):
                drawn.axvspan(start, end, facecolor="none", edgecolor=REDACTION_COLOUR, hatch="///", linewidth=0.8,
                              gid="redaction")
    axes[-1].set_xlabel("time (s)")
    axes[-1].set_xlim(0, seconds)
    legend = [Patch(facecolor=KEY_COLOUR, alpha=0.3, edgecolor=KEY_COLOUR, label="key press (its key above)")]
    if spans:
        legend.append(Patch(facecolor="none", edgecolor=REDACTION_COLOUR, hatch="///", label="redacted"))
    axes[0].legend(handles=legend, loc="upper right", fontsize=8)
    shown = os.path.basename(name) or name
    figure.suptitle(title if title is not None else "%s: keys %s" % (shown, result.keys or "(none)"))
    return figure
