"""The phone set: what real calls and their recordings do to the keys.

  codec       round trips at 8000 Hz through G.711, GSM, AMR-NB, G.729, G.726, Opus, Speex, MP3
  background  keys over real music and real speech at 20, 15 and 10 dB key-over-background
  loss        20 ms lost (silence) every 200 ms, at 8000, 16000 and 48000 Hz
  echo        an echo at -10 dB after 20 ms
  band        a 300-3400 Hz channel and a steeper, narrower one
  call        stereo calls: a card number typed on one channel, a person talking on the other
  dialling    people dialling: uneven presses and gaps, levels and twist varying press to press
  real-music, real-speech   the music and the speech alone: every key is false

The music and speech are recordings from Debian packages (recordings.py). Every file is seeded by
its name. Presses of stereo calls carry the channel (0-based) they were typed on.
"""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import numpy as np

import conditions
import corpus
import recordings
import roundtrips
from signals import BAND_HIGH_HZ, BAND_LOW_HZ, KEYS, Timeline, db_to_amplitude, pair_power, read_wav, write_wav

TOOLS = Path(__file__).resolve().parent.parent / "build" / "eval" / "tools"
PHONE_MODES = ("file", "live100")
PRESSES = 96  # per condition: six times the keypad
# Speech clips with their pauses are longer than this on average, so that a talk of N seconds
# takes fewer than N / this clips.
SHORTEST_CLIP_SECONDS = 2.7
LEAD = conditions.LEAD


class PhoneCondition(conditions.Condition):
    kind = "phone"
    modes = PHONE_MODES


def plain_line(rate, rng, count, level=conditions.LEVEL):
    """`count` presses of 80 ms with pauses of 80 to 110 ms, as the receiver conditions have."""
    line = Timeline(rate, 0.0, rng)
    at = LEAD
    for key in conditions.key_sequence(rng, count):
        at = line.add_press(key, at, conditions.TONE, level) + conditions.PAUSE + rng.uniform(0.0, conditions.PAUSE_JITTER)
    line.pad_to(at + LEAD)
    return line


def dialling_line(rate, rng, count):
    """A person at a keypad: presses of 40 to 200 ms, gaps of 40 to 500 ms, each press at its own
    level (-30 ... -6 dBFS for the louder tone) and twist (-6 ... +3 dB)."""
    line = Timeline(rate, 0.0, rng)
    at = LEAD
    for key in conditions.key_sequence(rng, count):
        twist = rng.uniform(-6.0, 3.0)
        loudest = rng.uniform(-30.0, -6.0)
        at = line.add_press(key, at, rng.uniform(0.040, 0.200), loudest - max(twist, 0.0), twist)
        at += rng.uniform(0.040, 0.500)
    line.pad_to(at + LEAD)
    return line


def card_line(rate, rng, numbers, level=-20.0):
    """16-digit card numbers typed in groups of four: presses of 70 to 130 ms, 90 to 250 ms apart
    in a group, 0.6 to 1.2 s between groups, 2 to 3 s between numbers."""
    line = Timeline(rate, 0.0, rng)
    at = 1.0
    for _ in range(numbers):
        digits = "".join(str(d) for d in rng.randint(0, 10, 16))
        for i, key in enumerate(digits):
            at = line.add_press(key, at, rng.uniform(0.070, 0.130), level)
            at += rng.uniform(0.6, 1.2) if i % 4 == 3 else rng.uniform(0.090, 0.250)
        at += rng.uniform(1.4, 1.8)
    line.pad_to(at + LEAD)
    return line


def band_power(x, rate, low=BAND_LOW_HZ, high=BAND_HIGH_HZ):
    """Mean square of the part of `x` between `low` and `high` Hz."""
    spectrum = np.fft.rfft(x)
    freqs = np.fft.rfftfreq(len(x), 1.0 / rate)
    spectrum[(freqs < low) | (freqs > high)] = 0.0
    return float(np.mean(np.fft.irfft(spectrum, len(x)) ** 2))


def sox_filter(frames, rate, effects):
    """`frames` (samples x channels) through a chain of sox effects."""
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.wav")
        write_wav(src, rate, np.clip(np.round(frames * 32767.0), -32768, 32767).astype("<i2"))
        proc = subprocess.run([shutil.which("sox") or "sox", "-D", src, "-b", "16", out] + effects,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            raise corpus.CorpusError("sox failed: %s" % proc.stderr.decode("utf-8", "replace")[:300])
        return read_wav(out)[1].astype(np.float64) / 32768.0


# The channel filters: causal biquads, as an analogue line's filters are (with their delay).
BANDS = {
    "300-3400": ("300 ... 3400 Hz, 4th order", ["highpass", "300"] * 2 + ["lowpass", "3400"] * 2),
    "400-2400": ("400 ... 2400 Hz, 16th order", ["highpass", "400"] * 8 + ["lowpass", "2400"] * 8),
}


def codec_build(codec, count=PRESSES):
    def build(rate, channels, rng):
        line = plain_line(rate, rng, count)
        frames = np.repeat(line.signal[:, None], channels, axis=1)
        decoded, _ = roundtrips.round_trip(codec, frames, rate, TOOLS)
        return [decoded[:, c] for c in range(channels)], line.presses

    return build


def background_build(kind, ratio_db, count=PRESSES):
    """Keys at -13 dBFS per tone over music or speech whose power in the telephone band is
    `ratio_db` below the tone pair's."""

    def build(rate, channels, rng):
        line = plain_line(rate, rng, count)
        seconds = len(line.signal) / float(rate)
        seed = "background-%s-%d-%d-%d" % (kind, rate, channels, rng.randint(1 << 30))
        if kind == "music":
            back = recordings.music(seed, seconds, rate, channels)
        else:
            back = np.stack([recordings.speech(seed + "-%d" % c, seconds, rate) for c in range(channels)], axis=1)
        wanted = pair_power(conditions.LEVEL, 0.0) / 10.0 ** (ratio_db / 10.0)
        out = []
        for c in range(channels):
            b = back[:, c]
            out.append(line.signal + b * np.sqrt(wanted / max(band_power(b, rate), 1e-30)))
        return out, line.presses

    return build


def loss_build(count=PRESSES, lost=0.020, period=0.200):
    """Packets lost as silence: `lost` seconds every `period`, from a seeded phase."""

    def build(rate, channels, rng):
        line = plain_line(rate, rng, count)
        s = line.signal.copy()
        at = rng.uniform(0.0, period)
        while at < len(s) / float(rate):
            s[int(at * rate):int((at + lost) * rate)] = 0.0
            at += period
        return [s.copy() for _ in range(channels)], line.presses

    return build


def echo_build(count=PRESSES, echo_db=-10.0, delay=0.020):
    def build(rate, channels, rng):
        line = plain_line(rate, rng, count)
        d = int(round(delay * rate))
        s = line.signal + db_to_amplitude(echo_db) * np.concatenate([np.zeros(d), line.signal[:-d]])
        return [s.copy() for _ in range(channels)], line.presses

    return build


def band_build(band, count=PRESSES):
    def build(rate, channels, rng):
        line = plain_line(rate, rng, count)
        frames = np.repeat(line.signal[:, None], channels, axis=1)
        filtered = sox_filter(frames, rate, BANDS[band][1])
        # Times are those of the channel's output: its delay at the tones is taken off.
        lag = roundtrips.delay_of(frames, filtered, rate)
        filtered = np.concatenate([filtered[lag:], np.zeros((lag, channels))])
        return [filtered[:, c] for c in range(channels)], line.presses

    return build


def espeak_speech(seed_name, seconds, rate):
    """Synthetic talk where the real recordings are not wanted (the CI set)."""
    rng = corpus.seeded_rng(seed_name)
    parts, total = [], 0
    while total < seconds * rate:
        language = ("en", "de", "fr", "es")[rng.randint(4)]
        source_rate, samples = corpus.espeak(corpus.texts.passage(language, rng), language, 170, 50)
        part = corpus.resample(samples, source_rate, rate)
        parts.append(part)
        total += len(part)
    return np.concatenate(parts)[:int(seconds * rate)]


def festival_speech(seed_name, seconds, rate, voice, language):
    """Talk from one of festival's voices; unit-selection voices are cut from recordings of a
    person, codec and all."""
    rng = corpus.seeded_rng(seed_name)
    parts, total = [], 0
    while total < seconds * rate:
        source_rate, samples = corpus.festival(corpus.texts.passage(language, rng), voice, 1.0, language)
        part = corpus.resample(samples, source_rate, rate)
        parts.append(part)
        total += len(part)
    return np.concatenate(parts)[:int(seconds * rate)]


def speech_codec_build(codec, voice, language, ratio_db, count=PRESSES):
    """Keys over a festival voice's talk `ratio_db` below them in the telephone band, the two
    together through a codec, as a caller keys while someone speaks on a mobile line."""

    def build(rate, channels, rng):
        line = plain_line(rate, rng, count)
        talk = festival_speech("speech-codec-%s-%d" % (voice, rng.randint(1 << 30)), len(line.signal) / float(rate),
                               rate, voice, language)
        talk = np.concatenate([talk, np.zeros(len(line.signal) - len(talk))])
        wanted = pair_power(conditions.LEVEL, 0.0) / 10.0 ** (ratio_db / 10.0)
        mixed = line.signal + talk * np.sqrt(wanted / max(band_power(talk, rate), 1e-30))
        frames = np.repeat(mixed[:, None], channels, axis=1)
        decoded, _ = roundtrips.round_trip(codec, frames, rate, TOOLS)
        return [decoded[:, c] for c in range(channels)], line.presses

    return build


def call_build(key_channel, numbers=6, crosstalk_db=None, talk=recordings.speech):
    """A stereo call: card numbers at -20 dBFS per tone on `key_channel`, a person talking on the
    other (peaks at -6 dBFS); with `crosstalk_db`, each side leaks into the other that far down."""

    def build(rate, channels, rng):
        line = card_line(rate, rng, numbers)
        voice = corpus.normalise(talk("call-%d-%d" % (rate, rng.randint(1 << 30)), len(line.signal) / float(rate),
                                      rate), -6.0)
        voice = np.concatenate([voice, np.zeros(len(line.signal) - len(voice))])
        sides = [None, None]
        sides[key_channel], sides[1 - key_channel] = line.signal, voice
        if crosstalk_db is not None:
            leak = db_to_amplitude(crosstalk_db)
            sides = [sides[0] + leak * sides[1], sides[1] + leak * sides[0]]
        presses = [dict(p, channel=key_channel) for p in line.presses]
        return sides, presses

    return build


def dialling_build(count=PRESSES):
    def build(rate, channels, rng):
        line = dialling_line(rate, rng, count)
        return [line.signal.copy() for _ in range(channels)], line.presses

    return build


def real_build(kind, index, seconds):
    """Music or speech alone, peaking at -1 to -10 dBFS. Music: an excerpt of track `index`;
    speech: the talk of slots `index`, `index` + 1, ... (one a channel) of the packaged clips,
    slots that hold different clips."""

    def build(rate, channels, rng):
        peak = -float(rng.choice([1, 3, 6, 10]))
        if kind == "music":
            frames = recordings.music("real-music-%d-%d" % (index, rate), seconds, rate, channels, track=index)
            frames = frames * (db_to_amplitude(peak) / max(np.abs(frames).max(), 1e-9))
            return [frames[:, c] for c in range(channels)], []
        per_slot = int(seconds / SHORTEST_CLIP_SECONDS) + 1
        sides = [corpus.normalise(recordings.speech("real-speech-%d-%d" % (index, c), seconds, rate,
                                                    first=(index + c) * per_slot), peak - 3.0 * c)
                 for c in range(channels)]
        return sides, []

    return build


def g729_available():
    return roundtrips.g729_driver(TOOLS) is not None


NOTES = []  # what the set left out on this machine, and why


def phone_conditions(quick=False):
    count = PRESSES // 2 if quick else PRESSES
    out = []

    def add(name, group, x, rate, channels, build, series, expect="valid"):
        out.append(PhoneCondition("phone-" + name, group, x, rate, channels, expect, build, series))

    del NOTES[:]
    for codec, (what, _, _) in roundtrips.CODECS.items():
        if codec == "g729" and not g729_available():
            NOTES.append("G.729 left out: its driver does not build (libbcg729-dev and cc are needed)")
            continue
        add("codec-%s-8km" % codec, "codec", codec, 8000, 1, codec_build(codec, count), "8000 Hz mono")
    add("codec-mp3-64-44ks", "codec", "mp3-64", 44100, 2, codec_build("mp3-64", count), "44100 Hz stereo")
    add("codec-gsm-ru-speech-8km", "codec", "gsm, Russian talk 10 dB below", 8000, 1,
        speech_codec_build("gsm", "msu_ru_nsh_clunits", "ru", 10, count), "8000 Hz mono")
    for kind in ("music", "speech"):
        for rate, channels in conditions.FORMATS:
            fmt = conditions.format_label(rate, channels)
            for ratio in (20, 15, 10):
                add("background-%s-%d-%d-%ddB" % (kind, rate, channels, ratio), "background", ratio, rate, channels,
                    background_build(kind, ratio, count), "%s, %s" % (kind, fmt))
    for rate in (8000, 16000, 48000):
        add("loss-%d" % rate, "loss", rate, rate, 1, loss_build(count), "20 ms lost every 200 ms")
    for rate, channels in conditions.FORMATS:
        fmt = conditions.format_label(rate, channels)
        add("echo-%d-%d" % (rate, channels), "echo", "-10 dB after 20 ms", rate, channels, echo_build(count), fmt)
        for band, (what, _) in BANDS.items():
            add("band-%s-%d-%d" % (band, rate, channels), "band", band, rate, channels, band_build(band, count), fmt)
        for seed in (1, 2):
            add("dialling-%d-%d-%d" % (rate, channels, seed), "dialling", seed, rate, channels,
                dialling_build(count), fmt)
    numbers = 3 if quick else 6
    for rate in (8000, 44100):
        for key_channel in (0, 1):
            add("call-%d-keys%d" % (rate, key_channel), "call", "keys on %d" % key_channel, rate, 2,
                call_build(key_channel, numbers), "%d Hz stereo" % rate)
        add("call-%d-crosstalk" % rate, "call", "keys on 0, -35 dB crosstalk", rate, 2,
            call_build(0, numbers, crosstalk_db=-35.0), "%d Hz stereo" % rate)
    seconds = 60.0 if quick else 120.0
    tracks = min(10 if quick else 100, len(recordings.music_files()))
    for rate, channels in conditions.FORMATS:
        fmt = conditions.format_label(rate, channels)
        for index in range(tracks):
            add("real-music-%d-%d" % (rate, index), "real-music", index, rate, channels,
                real_build("music", index, seconds), fmt, "reject")
        # Slots 0 ... 7 talk at 8000 Hz, 8 ... 23 two at a time at 44100 Hz: about 72 minutes of
        # the package's 91, none of it twice.
        talks = 4 if quick else 8
        for index in range(talks):
            slot = index if channels == 1 else talks + 2 * index
            add("real-speech-%d-%d" % (rate, index), "real-speech", index, rate, channels,
                real_build("speech", slot, seconds * 1.5), fmt, "reject")
    return out


def ci_phone(count=16):
    """The real-channel cases of the CTest gate, without the large packages: a GSM round trip, and
    a stereo call with espeak-ng talking on the other side."""
    out = [PhoneCondition("ci-phone-call", "call", "keys on 1", 8000, 2, "valid",
                          call_build(1, 1, talk=espeak_speech), "8000 Hz stereo")]
    if shutil.which("sox"):
        out.append(PhoneCondition("ci-phone-gsm", "codec", "gsm", 8000, 1, "valid", codec_build("gsm", count),
                                  "8000 Hz mono"))
    else:
        NOTES.append("the GSM round trip left out: sox is not installed")
    return out
