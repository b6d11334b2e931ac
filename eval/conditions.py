"""The synthetic conditions of the suite: the receiver conditions of ITU-T Q.24 (level, twist,
frequency offset, tone and pause duration, noise, single tones), every offered rate, mono and
stereo, and a few hostile files.

Each condition is one file. `expect` says what a receiver must do with it:
  valid    every press is to be found, once, at its time
  reject   nothing in it is a key: every key reported is a false key
  measure  characterisation only (beyond the limits a receiver must meet)
"""

import zlib

import numpy as np

from signals import COLUMNS, KEYS, ROWS, Timeline, band_noise, db_to_amplitude, pair_power, to_pcm16

RATES = (6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000)
# The two formats every receiver condition is measured in.
FORMATS = ((8000, 1), (44100, 2))
# How the file reaches the detector: whole, or as live input pushed in blocks of this many ms.
MODES = ("file", "live20", "live100", "live1000")

LEVEL = -13.0  # dBFS per tone, where a condition does not vary it
TONE = 0.080  # s
PAUSE = 0.080  # s; each pause gets up to PAUSE_JITTER more, so presses fall anywhere in a block
PAUSE_JITTER = 0.030
LEAD = 0.25  # s of silence before the first press and after the last


def seed_of(name):
    return zlib.crc32(name.encode("utf-8"))


def key_sequence(rng, count, repeats=False):
    """`count` keys covering the keypad evenly; with `repeats`, every other press repeats the
    key before it, so that pauses between equal keys are tested too."""
    keys = []
    while len(keys) < count:
        keys.extend(rng.permutation(list(KEYS)))
    keys = keys[:count]
    if repeats:
        for i in range(1, count, 2):
            keys[i] = keys[i - 1]
    return keys


class Condition:
    kind = "synthetic"
    modes = MODES

    def __init__(self, name, group, x, rate, channels, expect, build, series=""):
        self.name = name
        self.group = group  # what is varied, e.g. "level"
        self.x = x  # its value
        self.series = series  # which curve of the group's plot, e.g. "8000 Hz mono"
        self.rate = rate
        self.channels = channels
        self.expect = expect
        self.build = build  # (Timeline factory) -> (list of channel signals, presses)

    def render(self):
        """(interleaved int16 frames, truth presses, stimuli, seconds). The stimuli of a reject
        condition are what was played, as presses; it has no true press, so that anything reported
        is a false key."""
        rng = np.random.RandomState(seed_of(self.name))
        channels, presses = self.build(self.rate, self.channels, rng)
        stimuli = presses
        if self.expect == "reject":
            presses = []
        pcm = to_pcm16(channels)
        return pcm, presses, stimuli, len(pcm) / float(self.rate)


def press_train(count, level=LEVEL, twist=0.0, offset_row=0.0, offset_column=0.0, tone=TONE, pause=PAUSE,
                jitter=PAUSE_JITTER, snr=None, repeats=False, truth=True, dc=0.0, dropout=0.0):
    """A builder for a file of `count` presses with the given tone parameters. With `dropout`,
    each press is silent for that many seconds in its middle: still one press."""

    def build(rate, channels, rng):
        keys = key_sequence(rng, count, repeats)
        line = Timeline(rate, 0.0, rng)
        at = LEAD
        for key in keys:
            end = line.add_press(key, at, tone, level, twist, offset_row, offset_column, truth)
            if dropout > 0.0:
                middle = line.samples(at + (tone - dropout) / 2.0)
                line.signal[middle:middle + line.samples(dropout)] = 0.0
            at = end + pause + rng.uniform(0.0, jitter)
        line.pad_to(at - pause + LEAD)
        signals = []
        for c in range(channels):
            s = line.signal.copy()
            if snr is not None:
                # Each channel its own noise, as two microphones or two line inputs would have.
                s += band_noise(len(s), rate, pair_power(level, twist) / 10.0 ** (snr / 10.0), rng)
            signals.append(s + dc)
        return signals, line.presses

    return build


def single_tones(count, level=-10.0, tone=TONE):
    """Each of the eight tones alone: a receiver must not take any of them for a key."""

    def build(rate, channels, rng):
        line = Timeline(rate, 0.0, rng)
        at = LEAD
        freqs = list(ROWS + COLUMNS)
        played = []
        for i in range(count):
            begin, end = line.add_tones(at, tone, [(freqs[i % len(freqs)], level)])
            played.append({"key": "%g Hz" % freqs[i % len(freqs)], "start": round(begin, 6), "end": round(end, 6)})
            at = end + PAUSE + rng.uniform(0.0, PAUSE_JITTER)
        line.pad_to(at + LEAD)
        return [line.signal.copy() for _ in range(channels)], played

    return build


def full_scale_noise(seconds):
    """White noise over the whole band at full scale, clipped: no keys, and no crash."""

    def build(rate, channels, rng):
        n = int(seconds * rate)
        return [np.clip(rng.standard_normal(n) * 0.7, -1.0, 1.0) for _ in range(channels)], []

    return build


def silence(seconds):
    def build(rate, channels, rng):
        return [np.zeros(int(seconds * rate)) for _ in range(channels)], []

    return build


def classify(value, valid, reject=None):
    if valid(value):
        return "valid"
    if reject is not None and reject(value):
        return "reject"
    return "measure"


def format_label(rate, channels):
    return "%d Hz %s" % (rate, "mono" if channels == 1 else "stereo")


def receiver_conditions(rate, channels, count):
    """The Q.24 receiver conditions in one format, `count` presses per file."""
    fmt = format_label(rate, channels)
    tag = "%dk%s" % (rate // 1000, "m" if channels == 1 else "s")
    out = []

    def add(group, x, expect, build, label=None):
        name = ("%s-%s-%s" % (tag, group, label if label is not None else x)).replace("/", "_")
        out.append(Condition(name, group, x, rate, channels, expect, build, fmt))

    for level in (-3, -6, -10, -15, -20, -25, -30, -35, -40, -45, -50):
        add("level", level, classify(level, lambda v: v >= -40), press_train(count, level=level))
    # Twist: the louder tone at -10 dBFS, the other `twist` dB from it (positive: column louder).
    for twist in (-14, -12, -10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10):
        add("twist", twist, classify(twist, lambda v: -8 <= v <= 4),
            press_train(count, level=-10.0 - max(twist, 0), twist=twist))
    for offset in (-5, -4, -3.5, -3, -2.5, -2, -1.5, -1, 0, 1, 1.5, 2, 2.5, 3, 3.5, 4, 5):
        add("offset", offset, classify(offset, lambda v: abs(v) <= 1.5, lambda v: abs(v) >= 3.5),
            press_train(count, offset_row=offset, offset_column=offset))
    # One tone off its frequency, or the two off in opposite directions.
    for row_off, col_off in ((1.5, -1.5), (-1.5, 1.5), (3.5, 0), (-3.5, 0), (0, 3.5), (0, -3.5)):
        label = "%+g/%+g" % (row_off, col_off)
        expect = "valid" if max(abs(row_off), abs(col_off)) <= 1.5 else "reject"
        add("offset-split", label, expect, press_train(count, offset_row=row_off, offset_column=col_off), label)
    for ms in (10, 15, 20, 25, 30, 35, 40, 50, 60):
        add("tone", ms, classify(ms, lambda v: v >= 40, lambda v: v <= 20),
            press_train(count, tone=ms / 1000.0, pause=0.060))
    for ms in (10, 15, 20, 25, 30, 35, 40, 50, 60):
        add("pause", ms, classify(ms, lambda v: v >= 40),
            press_train(count, tone=0.040, pause=ms / 1000.0, jitter=0.0, repeats=True))
    for snr in (0, 3, 6, 9, 12, 15, 18, 21, 25, 30):
        add("snr", snr, classify(snr, lambda v: v >= 15), press_train(count, snr=snr))
    add("single", "tones", "reject", single_tones(count))
    add("single", "loud", "reject", single_tones(count // 2, level=-3.0), "loud")
    add("held", "2s", "valid", press_train(max(2, count // 8), tone=2.0, pause=0.3))
    # A line or radio path that drops out for a few ms inside a press (not a new press).
    for ms in (5, 10):
        add("dropout", ms, "measure", press_train(count, tone=0.100, dropout=ms / 1000.0))
    add("hostile", "dc", "valid", press_train(count, dc=0.3), "dc")
    add("hostile", "clipped", "measure", press_train(count, level=0.0), "clipped")
    add("hostile", "noise", "reject", full_scale_noise(4.0), "noise")
    add("hostile", "silence", "reject", silence(2.0), "silence")
    return out


def rate_conditions(count):
    """Every offered rate, mono and stereo: plain presses, and 40 ms tones with 40 ms pauses."""
    out = []
    for rate in RATES:
        for channels in (1, 2):
            fmt = format_label(rate, channels)
            for timing, build in (("plain", press_train(count)),
                                  ("40/40", press_train(count, tone=0.040, pause=0.040, jitter=0.0,
                                                        repeats=True))):
                name = "rate-%d-%d-%s" % (rate, channels, timing.replace("/", "-"))
                out.append(Condition(name, "rate", rate, rate, channels, "valid", build,
                                     "%s, %s" % ("mono" if channels == 1 else "stereo", timing)))
    return out


def ci_conditions():
    """The small fast set CTest runs: a few presses of each kind a detector must get right."""
    out = []
    for rate, channels in FORMATS:
        fmt = format_label(rate, channels)
        tag = "%dk%s" % (rate // 1000, "m" if channels == 1 else "s")

        def add(group, x, expect, build, _tag=tag, _fmt=fmt, _rate=rate, _ch=channels):
            out.append(Condition("ci-%s-%s-%s" % (_tag, group, x), group, x, _rate, _ch, expect, build, _fmt))

        add("level", -40, "valid", press_train(16, level=-40.0))
        add("level", -3, "valid", press_train(16, level=-3.0))
        add("twist", 4, "valid", press_train(8, level=-14.0, twist=4.0))
        add("twist", -8, "valid", press_train(8, level=-10.0, twist=-8.0))
        add("offset", 1.5, "valid", press_train(8, offset_row=1.5, offset_column=1.5))
        add("offset", -1.5, "valid", press_train(8, offset_row=-1.5, offset_column=-1.5))
        # Beyond what a receiver must take, but still read by the recogniser: redaction takes them.
        add("offset", 2.5, "measure", press_train(8, offset_row=2.5, offset_column=2.5))
        add("offset", -2.5, "measure", press_train(8, offset_row=-2.5, offset_column=-2.5))
        add("offset", 3.5, "reject", press_train(8, offset_row=3.5, offset_column=3.5))
        add("offset", -3.5, "reject", press_train(8, offset_row=-3.5, offset_column=-3.5))
        add("pause", 40, "valid", press_train(16, tone=0.040, pause=0.040, jitter=0.0, repeats=True))
        add("tone", 20, "reject", press_train(8, tone=0.020, pause=0.060))
        add("snr", 15, "valid", press_train(16, snr=15.0))
        add("single", "tones", "reject", single_tones(8))
    return out


def synthetic_conditions(count=32):
    out = []
    for rate, channels in FORMATS:
        out.extend(receiver_conditions(rate, channels, count))
    out.extend(rate_conditions(count))
    return out
