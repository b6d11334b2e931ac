"""Where a piece of synthetic music plays a valid key itself.

The music's notes are equal-tempered, and four of them lie within the frequency tolerance a
receiver must accept: F5 (698.46 Hz, 697 +0.2 %), A#5 (932.33 Hz, 941 -0.9 %), E6 (1318.51 Hz,
1336 -1.3 %) and F#6 (1479.98 Hz, 1477 +0.2 %). A chain that holds one of the first two with one
of the last two, as plain steady tones with little else in the band, is a key signal by the same
accept conditions the suite holds valid presses to, and no detector that finds keys may reject it.
Those spans are the piece's played keys: reports of them are counted apart from false keys.

A chain's components are read from the sox arguments that play it, so the spans follow the
audio exactly; each waveform's harmonics are counted at their true levels.
"""

import math

from signals import BAND_HIGH_HZ, BAND_LOW_HZ, COLUMNS, KEYPAD, ROWS

TOLERANCE = 0.015  # the frequency offset a receiver must accept, as the `offset` conditions
TWIST_RANGE_DB = (-8.0, 4.0)  # column minus row, the `twist` conditions' valid range
# Every other component in the band is at least this far below the weaker tone, and all of them
# together this far below the pair: the signal-to-noise ratio at which the `snr` conditions hold
# keys valid. The duet's triangle has its 3rd harmonic 19 dB under its fundamental.
CLEAN_DB = 15.0
MIN_SECONDS = 0.040  # the shortest tone the `tone` conditions hold valid
SYNTHESIS_RATE = 44100  # corpus.sox_synth's
HARMONIC_LIMIT_HZ = SYNTHESIS_RATE / 2.0

# The amplitude of the n-th harmonic of each full-scale waveform of sox `synth`.
WAVEFORMS = {
    "sine": lambda n: 1.0 if n == 1 else 0.0,
    "triangle": lambda n: 8.0 / (math.pi * n) ** 2 if n % 2 else 0.0,
    "square": lambda n: 4.0 / (math.pi * n) if n % 2 else 0.0,
}
# What makes a chain no steady pair: a sweep moves (`a-b` frequencies); a plucked string decays
# from a noise burst, so its partials' levels are no waveform's here; `fade` (the bells) takes the
# level down from a tenth of the chain to silence at its end, so no stretch of it holds one level.
# The valid presses the suite holds detectors to are steady pairs. `tremolo` (the organ) swings the
# level but keeps it, and is counted as steady: the organ's partial at twice its note is what
# rules it out.
UNSTEADY_WAVEFORMS = ("pluck",)
UNSTEADY_EFFECTS = ("fade",)
EFFECTS = ("remix", "lowpass", "tremolo", "fade")


def lowpass_gain(freq, corner, rate=SYNTHESIS_RATE, q=math.sqrt(0.5)):
    """Magnitude of sox's `lowpass` (a two-pole biquad) at `freq`."""
    w0 = 2.0 * math.pi * corner / rate
    alpha = math.sin(w0) / (2.0 * q)
    c = math.cos(w0)
    b = ((1 - c) / 2, 1 - c, (1 - c) / 2)
    a = (1 + alpha, -2 * c, 1 - alpha)
    w = 2.0 * math.pi * freq / rate
    z = [complex(math.cos(-k * w), math.sin(-k * w)) for k in range(3)]
    return abs(sum(bk * zk for bk, zk in zip(b, z)) / sum(ak * zk for ak, zk in zip(a, z)))


def parse_chain(args):
    """([(waveform, Hz)], [effect arguments]) of one chain `synth SECONDS WAVEFORM HZ ... EFFECTS`,
    or None when it is no steady pair."""
    if args[0] != "synth":
        raise ValueError("not a synth chain: %r" % (args,))
    tones, i = [], 2
    while i + 1 < len(args) and args[i] not in EFFECTS:
        shape, freq = args[i], args[i + 1]
        if shape in UNSTEADY_WAVEFORMS or "-" in freq:
            return None
        if shape not in WAVEFORMS:
            raise ValueError("a waveform of unknown harmonics: %r" % (args,))
        tones.append((shape, float(freq)))
        i += 2
    effects = args[i:]
    if any(e in effects for e in UNSTEADY_EFFECTS):
        return None
    return tones, effects


def components(tones, effects):
    """{Hz: amplitude} of the chain's partials in the telephone band, each waveform at full scale
    (`remix -` scales them all alike), after the chain's `lowpass`."""
    corner = float(effects[effects.index("lowpass") + 1]) if "lowpass" in effects else None
    out = {}
    for shape, fundamental in tones:
        n = 1
        while n * fundamental < HARMONIC_LIMIT_HZ:
            amplitude = WAVEFORMS[shape](n)
            freq = n * fundamental
            if amplitude and BAND_LOW_HZ <= freq <= BAND_HIGH_HZ:
                if corner is not None:
                    amplitude *= lowpass_gain(freq, corner)
                out[freq] = out.get(freq, 0.0) + amplitude
            n += 1
    return out


def nominal(freq, tones):
    for t in tones:
        if abs(freq / t - 1.0) <= TOLERANCE:
            return t
    return None


def chain_key(parts):
    """The key that partials {Hz: amplitude} of the band make, or None."""
    rows = [(f, a) for f, a in parts.items() if nominal(f, ROWS)]
    columns = [(f, a) for f, a in parts.items() if nominal(f, COLUMNS)]
    if len(rows) != 1 or len(columns) != 1:
        return None
    (row, row_amp), (column, column_amp) = rows[0], columns[0]
    twist = 20.0 * math.log10(column_amp / row_amp)
    if not TWIST_RANGE_DB[0] <= twist <= TWIST_RANGE_DB[1]:
        return None
    weaker = min(row_amp, column_amp)
    others = [a for f, a in parts.items() if f not in (row, column)]
    if any(20.0 * math.log10(weaker / a) < CLEAN_DB for a in others):
        return None
    if others and 10.0 * math.log10((row_amp ** 2 + column_amp ** 2) / sum(a * a for a in others)) < CLEAN_DB:
        return None
    return KEYPAD[ROWS.index(nominal(row, ROWS))][COLUMNS.index(nominal(column, COLUMNS))]


def played_keys(chains, channel):
    """The spans (key, start, end in seconds, channel) where the chains, played in turn, hold a
    valid key; a key held across chains is one span."""
    spans, at = [], 0  # in samples of the synthesis, so that chains meet exactly
    for args in chains:
        parsed = parse_chain(args)
        length = int(round(float(args[1]) * SYNTHESIS_RATE))
        key = None if parsed is None else chain_key(components(*parsed))
        if key is not None:
            if spans and spans[-1][0] == key and spans[-1][2] == at:
                spans[-1][2] = at + length
            else:
                spans.append([key, at, at + length])
        at += length
    return [{"key": key, "start": round(start / SYNTHESIS_RATE, 6), "end": round(end / SYNTHESIS_RATE, 6),
             "channel": channel}
            for key, start, end in spans if end - start >= MIN_SECONDS * SYNTHESIS_RATE]
