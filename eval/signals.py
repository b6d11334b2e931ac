"""Signals of the evaluation suite: DTMF presses with their truth, noise, and 16-bit files."""

import wave

import numpy as np

ROWS = (697.0, 770.0, 852.0, 941.0)
COLUMNS = (1209.0, 1336.0, 1477.0, 1633.0)
KEYPAD = ("123A", "456B", "789C", "*0#D")
KEYS = "0123456789*#ABCD"

# The telephone band: where the noise of the noise conditions lies, and the band within which
# speech and music are taken to compete with the tones.
BAND_LOW_HZ = 300.0
BAND_HIGH_HZ = 3400.0


def key_frequencies(key):
    for r, row in enumerate(KEYPAD):
        c = row.find(key)
        if c >= 0:
            return ROWS[r], COLUMNS[c]
    raise ValueError("not a DTMF key: %r" % key)


def db_to_amplitude(dbfs):
    """Peak amplitude of a sine at `dbfs` (0 dBFS: a sine whose peak is full scale)."""
    return 10.0 ** (dbfs / 20.0)


class Timeline:
    """A mono signal at one rate, built press by press, with the truth of every press.

    Presses are hard-gated sine pairs with random phases, as a keypad produces them. Times in the
    truth are those of the first sample of the press and of one past its last sample.
    """

    def __init__(self, rate, seconds, rng):
        self.rate = rate
        self.rng = rng
        self.signal = np.zeros(int(round(seconds * rate)), dtype=np.float64)
        self.presses = []

    def samples(self, seconds):
        return int(round(seconds * self.rate))

    def add_tones(self, start, duration, freqs_levels):
        """Adds sines (frequency Hz, peak dBFS) from `start` for `duration` seconds."""
        first = self.samples(start)
        count = self.samples(duration)
        if first + count > len(self.signal):
            self.signal = np.concatenate([self.signal, np.zeros(first + count - len(self.signal))])
        t = np.arange(count) / self.rate
        for freq, level in freqs_levels:
            phase = self.rng.uniform(0.0, 2.0 * np.pi)
            self.signal[first:first + count] += db_to_amplitude(level) * np.sin(2.0 * np.pi * freq * t + phase)
        return first / self.rate, (first + count) / self.rate

    def add_press(self, key, start, duration, level=-13.0, twist=0.0, offset_row=0.0, offset_column=0.0,
                  truth=True):
        """One key: the row tone at `level` dBFS, the column tone `twist` dB above it, each off
        its nominal frequency by the given percentages. Returns where the press ended."""
        row, column = key_frequencies(key)
        begin, end = self.add_tones(start, duration, [(row * (1.0 + offset_row / 100.0), level),
                                                      (column * (1.0 + offset_column / 100.0), level + twist)])
        if truth:
            self.presses.append({"key": key, "start": round(begin, 6), "end": round(end, 6)})
        return end

    def add_noise(self, power, low=BAND_LOW_HZ, high=BAND_HIGH_HZ):
        """White Gaussian noise of the given power (mean square, full scale 1), band-limited."""
        self.signal += band_noise(len(self.signal), self.rate, power, self.rng, low, high)

    def pad_to(self, seconds):
        wanted = self.samples(seconds)
        if wanted > len(self.signal):
            self.signal = np.concatenate([self.signal, np.zeros(wanted - len(self.signal))])


def band_noise(count, rate, power, rng, low=BAND_LOW_HZ, high=BAND_HIGH_HZ):
    """White noise with all its power between `low` and `high` Hz (an ideal filter in the
    frequency domain over the whole signal), scaled to the mean square `power`."""
    if count == 0 or power <= 0.0:
        return np.zeros(count)
    spectrum = np.fft.rfft(rng.standard_normal(count))
    freqs = np.fft.rfftfreq(count, 1.0 / rate)
    spectrum[(freqs < low) | (freqs > min(high, rate / 2.0))] = 0.0
    noise = np.fft.irfft(spectrum, count)
    return noise * np.sqrt(power / max(np.mean(noise ** 2), 1e-30))


def pair_power(level, twist):
    """Mean square of a tone pair: the row tone at `level` dBFS peak, the column `twist` dB above."""
    return (db_to_amplitude(level) ** 2 + db_to_amplitude(level + twist) ** 2) / 2.0


def to_pcm16(channels):
    """Float channels (full scale 1) to interleaved 16-bit samples, rounded and clipped as a
    recorder would."""
    frames = np.stack(channels, axis=1) if len(channels) > 1 else channels[0][:, None]
    return np.clip(np.round(frames * 32767.0), -32768, 32767).astype("<i2")


def write_wav(path, rate, pcm):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(pcm.shape[1])
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(pcm.tobytes())


def read_wav(path):
    """A 16-bit WAV as (rate, frames x channels int16 array)."""
    with wave.open(str(path), "rb") as src:
        if src.getsampwidth() != 2:
            raise ValueError("%s: only 16-bit WAV files are read" % path)
        data = np.frombuffer(src.readframes(src.getnframes()), dtype="<i2")
        return src.getframerate(), data.reshape(-1, src.getnchannels())
