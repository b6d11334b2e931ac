"""Speech and music-like files without keys: every key a detector reports on them is false.

Speech comes from espeak-ng (many languages, voice variants, rates, pitches) and festival
(its Debian voices); music from sox `synth` (plucked chords, organ-like tones, sweeps, melodies
over the keypad's frequency range). Stereo files carry a different talker or part on each
channel, as the two sides of a call or a stereo mix do.
"""

import os
import shutil
import subprocess
import tempfile
import zlib

import numpy as np

import played_keys
import texts
from signals import read_wav, to_pcm16

SPEECH_MODES = ("file", "live100")


class CorpusError(RuntimeError):
    pass


def resample(x, source_rate, target_rate):
    """Band-limited resampling of a whole signal in the frequency domain."""
    if source_rate == target_rate or len(x) == 0:
        return x.astype(np.float64)
    n_out = int(round(len(x) * target_rate / float(source_rate)))
    spectrum = np.fft.rfft(x.astype(np.float64))
    keep = min(len(spectrum), n_out // 2 + 1)
    out = np.zeros(n_out // 2 + 1, dtype=complex)
    out[:keep] = spectrum[:keep]
    return np.fft.irfft(out, n_out) * (n_out / float(len(x)))


def normalise(x, peak_dbfs):
    peak = np.max(np.abs(x)) if len(x) else 0.0
    return x if peak == 0 else x * (10.0 ** (peak_dbfs / 20.0) / peak)


def tool(name):
    """The path of an installed program the generators run."""
    path = shutil.which(name)
    if path is None:
        raise CorpusError("%s is not installed (bash scripts/setup.sh eval installs it)" % name)
    return path


def run(command, stdin=None):
    """Runs a generator's program and returns what it wrote to standard output."""
    proc = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise CorpusError("%s failed: %s" % (os.path.basename(command[0]),
                                             proc.stderr.decode("utf-8", "replace").strip()[:300]))
    return proc.stdout


def espeak(text, voice, words_per_minute, pitch):
    """(rate, float samples) of espeak-ng speaking `text`."""
    with tempfile.TemporaryDirectory() as tmp:
        src, wav = os.path.join(tmp, "in.txt"), os.path.join(tmp, "out.wav")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        run([tool("espeak-ng"), "-v", voice, "-s", str(words_per_minute), "-p", str(pitch), "-w", wav, "-f", src])
        rate, frames = read_wav(wav)
        return rate, frames[:, 0] / 32768.0


# Festival's voices read their text in the encoding of their lexicon.
FESTIVAL_ENCODINGS = {"ru": "utf-8", "cs": "iso-8859-2"}


def festival(text, voice, stretch, language):
    with tempfile.TemporaryDirectory() as tmp:
        src, wav = os.path.join(tmp, "in.txt"), os.path.join(tmp, "out.wav")
        with open(src, "w", encoding=FESTIVAL_ENCODINGS.get(language, "latin-1"), errors="replace") as f:
            f.write(text)
        run([tool("text2wave"), "-o", wav, "-eval", "(voice_%s)" % voice,
              "-eval", "(Parameter.set 'Duration_Stretch %.2f)" % stretch, src])
        rate, frames = read_wav(wav)
        return rate, frames[:, 0] / 32768.0


class CorpusItem:
    """One keyless file; `parts` are per-channel (synthesise() -> (rate, samples), peak dBFS).
    `played` are the spans where the file plays valid keys of its own (played_keys.py)."""

    kind = "corpus"

    def __init__(self, name, group, x, series, rate, parts, modes=SPEECH_MODES, played=()):
        self.name = name
        self.group = group
        self.x = x
        self.series = series
        self.rate = rate
        self.channels = len(parts)
        self.parts = parts
        self.modes = modes
        self.played = list(played)
        self.expect = "reject"

    def render(self):
        channels = []
        for synthesise, level in self.parts:
            source_rate, samples = synthesise()
            channels.append(normalise(resample(samples, source_rate, self.rate), level))
        n = max(len(c) for c in channels)
        channels = [np.concatenate([c, np.zeros(n - len(c))]) for c in channels]
        pcm = to_pcm16(channels)
        return pcm, [], [], len(pcm) / float(self.rate)


def seeded_rng(name):
    """The random numbers of a file or piece, seeded by its name."""
    return np.random.RandomState(zlib.crc32(name.encode("utf-8")))


ESPEAK_VARIANTS = ("", "+m1", "+m3", "+m7", "+f1", "+f2", "+f4", "+klatt2", "+croak")
FESTIVAL_VOICES = (  # (voice, language of its text)
    ("kal_diphone", "en"), ("ked_diphone", "en"), ("cmu_us_slt_arctic_hts", "en"), ("pc_diphone", "it"),
    ("lp_diphone", "it"), ("msu_ru_nsh_clunits", "ru"), ("suo_fi_lj_diphone", "fi"), ("hy_fi_mv_diphone", "fi"),
    ("czech_dita", "cs"), ("upc_ca_ona_hts", "ca"))


def _espeak_part(language, rng):
    voice = language + ESPEAK_VARIANTS[rng.randint(len(ESPEAK_VARIANTS))]
    wpm = int(rng.choice([120, 145, 170, 195, 230]))
    pitch = int(rng.randint(25, 75))
    text = texts.passage(language, rng)
    return (lambda: espeak(text, voice, wpm, pitch)), "%s %d wpm p%d" % (voice, wpm, pitch)


def _festival_part(voice, language, rng):
    stretch = float(rng.choice([0.8, 1.0, 1.25]))
    text = texts.passage(language, rng)
    return (lambda: festival(text, voice, stretch, language)), "%s x%.2f" % (voice, stretch)


def speech_items(quick=False):
    """About 75 minutes in all (about 20 with `quick`), half at 8000 Hz mono, half at 44100 Hz
    stereo with a second talker on the right, at peak levels from -3 to -30 dBFS."""
    items = []
    rounds = 1 if quick else 4
    for r in range(rounds):
        for i, language in enumerate(texts.LANGUAGES):
            name = "speech-espeak-%s-%d" % (language, r)
            rng = seeded_rng(name)
            level = float(rng.choice([-1, -3, -6, -10, -15, -20, -30]))
            part, label = _espeak_part(language, rng)
            if (i + r) % 2 == 0:
                items.append(CorpusItem(name, "speech", language, "espeak-ng", 8000, [(part, level)]))
            else:
                other, _ = _espeak_part(texts.LANGUAGES[(i + 7) % len(texts.LANGUAGES)], rng)
                items.append(CorpusItem(name, "speech", language, "espeak-ng", 44100,
                                        [(part, level), (other, level - 6.0)]))
    for r in range(1 if quick else 3):
        for i, (voice, language) in enumerate(FESTIVAL_VOICES):
            name = "speech-festival-%s-%d" % (voice, r)
            rng = seeded_rng(name)
            level = float(rng.choice([-1, -3, -6, -10, -15, -25]))
            part, _ = _festival_part(voice, language, rng)
            rate, channels = ((8000, [(part, level)]) if (i + r) % 2 == 0 else
                              (44100, [(part, level), (_festival_part(voice, language, rng)[0], level - 4.0)]))
            items.append(CorpusItem(name, "speech", language, "festival", rate, channels))
    return items


def ci_speech():
    """The speech snippet of the CTest gate: a minute of espeak-ng in a few languages."""
    items = []
    for i, language in enumerate(("en", "de", "sv", "cmn")):
        name = "ci-speech-%s" % language
        rng = seeded_rng(name)
        part = (lambda t=texts.passage(language, rng), v=language + ESPEAK_VARIANTS[i * 2]: espeak(t, v, 175, 50))
        rate, channels = (8000, [(part, -6.0)]) if i % 2 == 0 else (44100, [(part, -10.0), (part, -10.0)])
        items.append(CorpusItem(name, "speech", language, "espeak-ng", rate, channels, modes=("file",)))
    return items


# Notes of sox `synth` around the keypad's tones: equal-tempered from A3 (220 Hz) to A6.
def _note(rng):
    return 220.0 * 2.0 ** (rng.randint(0, 37) / 12.0)


MUSIC_STYLES = ("pluck-chords", "organ", "square-melody", "sweeps", "bells", "duet")


def music_chains(style, rng, seconds):
    """The sox synth effect chains of one piece, each a list of arguments (sox plays them in turn)."""
    chains = []
    t = 0.0
    while t < seconds:
        if style == "pluck-chords":
            d = float(rng.choice([0.25, 0.5, 1.0]))
            root = _note(rng)
            chains.append(["synth", "%.3f" % d] + sum([["pluck", "%.2f" % (root * 2 ** (s / 12.0))]
                                                        for s in (0, 4, 7)], []) + ["remix", "-"])
        elif style == "organ":
            d = float(rng.choice([0.4, 0.8, 1.6]))
            a, b = _note(rng), _note(rng)
            chains.append(["synth", "%.3f" % d, "sine", "%.2f" % a, "sine", "%.2f" % b, "sine", "%.2f" % (2 * a),
                           "remix", "-", "tremolo", "5", "30"])
        elif style == "square-melody":
            d = float(rng.choice([0.1, 0.15, 0.2, 0.3]))
            chains.append(["synth", "%.3f" % d, "square", "%.2f" % _note(rng), "lowpass", "3000"])
        elif style == "sweeps":
            d = float(rng.choice([0.5, 1.0, 2.0]))
            chains.append(["synth", "%.3f" % d, "sine", "%.1f-%.1f" % (_note(rng), _note(rng)), "sine",
                           "%.1f-%.1f" % (_note(rng), _note(rng)), "remix", "-"])
        elif style == "bells":
            d = float(rng.choice([0.3, 0.6]))
            f = _note(rng)
            chains.append(["synth", "%.3f" % d, "sine", "%.2f" % f, "sine", "%.2f" % (f * 2.76), "sine",
                           "%.2f" % (f * 5.4), "remix", "-", "fade", "q", "0.005", "%.3f" % d, "%.3f" % (d * 0.9)])
        else:  # duet: two sustained voices an octave or more apart, in steps
            d = float(rng.choice([0.2, 0.4, 0.8]))
            chains.append(["synth", "%.3f" % d, "triangle", "%.2f" % _note(rng), "sine", "%.2f" % (2 * _note(rng)),
                           "remix", "-"])
        t += d
    return chains


def sox_synth(style, seed_name, seconds, rate):
    command = []
    for chain in music_chains(style, seeded_rng(seed_name), seconds):
        command += chain + [":"]
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "out.wav")
        run([tool("sox"), "-n", "-r", str(rate), "-b", "16", "-c", "1", wav] + command[:-1])
        r, frames = read_wav(wav)
        return r, frames[:, 0] / 32768.0


def music_items(quick=False):
    """About 30 minutes (6 with `quick`): each style at both formats and several levels."""
    items = []
    seconds = 30.0 if quick else 60.0
    for r in range(1 if quick else 3):
        for i, style in enumerate(MUSIC_STYLES):
            name = "music-%s-%d" % (style, r)
            rng = seeded_rng(name)
            level = float(rng.choice([-3, -6, -10, -15, -20]))
            left = (lambda s=style, n=name: sox_synth(s, n, seconds, 44100))
            played = played_keys.played_keys(music_chains(style, seeded_rng(name), seconds), 0)
            if (i + r) % 2 == 0:
                items.append(CorpusItem(name, "music", style, "sox synth", 8000, [(left, level)], played=played))
            else:
                other = MUSIC_STYLES[(i + 1) % len(MUSIC_STYLES)]
                right = (lambda s=other, n=name + "-right": sox_synth(s, n, seconds, 44100))
                played += played_keys.played_keys(music_chains(other, seeded_rng(name + "-right"), seconds), 1)
                items.append(CorpusItem(name, "music", style, "sox synth", 44100, [(left, level), (right, level)],
                                        played=played))
    return items
