"""Real recordings that Debian packages ship, as the backgrounds of the phone set: orchestral
game music (warzone2100-music, Opus) and people speaking (fillets-ng-data-nl, the Dutch voices of
a game's dialogues, Ogg/Vorbis clips). Nothing is stored here: the files are read where the
packages put them, and every excerpt is chosen by a seed, so the same names make the same audio.
"""

import glob
import subprocess

import numpy as np

from corpus import CorpusError, run, seeded_rng, tool

MUSIC_GLOB = "/usr/share/games/warzone2100/music/albums/*/*.opus"
SPEECH_GLOB = "/usr/share/games/fillets-ng/sound/*/nl/*.ogg"
MUSIC_PACKAGE = "warzone2100-music"
SPEECH_PACKAGE = "fillets-ng-data-nl"
# Pauses put between two speech clips, so that the talk runs on as in a call.
CLIP_GAP = (0.05, 0.35)  # s


def _files(pattern, package):
    found = sorted(glob.glob(pattern))
    if not found:
        raise CorpusError("no %s recordings (%s): bash scripts/setup.sh eval installs %s" %
                          ("music" if package == MUSIC_PACKAGE else "speech", pattern, package))
    return found


def music_files():
    return _files(MUSIC_GLOB, MUSIC_PACKAGE)


def speech_files():
    return _files(SPEECH_GLOB, SPEECH_PACKAGE)


def _decode(command, channels):
    data = np.frombuffer(run(command), dtype="<i2").astype(np.float64) / 32768.0
    return data[:len(data) // channels * channels].reshape(-1, channels)


def duration(path):
    proc = subprocess.run([tool("ffprobe"), "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                           path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        return float(proc.stdout.decode().strip())
    except ValueError:
        raise CorpusError("ffprobe could not read %s" % path)


def music(seed_name, seconds, rate, channels, track=None):
    """`seconds` of one track from a seeded place (frames x channels, full scale 1): the track
    `track` (an index into music_files(), wrapped) or one the seed picks."""
    rng = seeded_rng(seed_name)
    files = music_files()
    path = files[(track if track is not None else rng.randint(len(files))) % len(files)]
    length = duration(path)
    start = rng.uniform(5.0, max(5.0, length - seconds - 5.0))
    frames = _decode([tool("ffmpeg"), "-v", "error", "-ss", "%.3f" % start, "-t", "%.3f" % seconds, "-i", path,
                      "-f", "s16le", "-ac", str(channels), "-ar", str(rate), "-"], channels)
    return _fit(frames, int(round(seconds * rate)))


def speech(seed_name, seconds, rate, first=None):
    """About `seconds` of people talking, mono: the clips in one fixed shuffled order from clip
    `first` on (a place the seed picks when None), each followed by a short pause. Files that
    start far enough apart hold different clips."""
    rng = seeded_rng(seed_name)
    files = speech_files()
    order = list(range(len(files)))
    seeded_rng("speech order").shuffle(order)
    position = rng.randint(len(files)) if first is None else first
    parts, total = [], 0
    wanted = int(round(seconds * rate))
    while total < wanted:
        path = files[order[position % len(order)]]
        position += 1
        clip = _decode([tool("sox"), path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-r", str(rate),
                        "-"], 1)[:, 0]
        gap = np.zeros(int(rng.uniform(*CLIP_GAP) * rate))
        parts += [clip, gap]
        total += len(clip) + len(gap)
    return np.concatenate(parts)[:wanted]


def _fit(frames, count):
    if len(frames) >= count:
        return frames[:count]
    return np.concatenate([frames, np.zeros((count - len(frames), frames.shape[1]))])
