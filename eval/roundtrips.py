"""Codec round trips of the phone set: a signal encoded and decoded again by the tools Debian
ships (sox, ffmpeg, lame, speexenc, and bcg729 through a small driver built here with cc), then
put back in time by the codec's delay, so that the truth of the presses still holds.
"""

import hashlib
import os
import shutil
import subprocess
import tempfile
import threading
from pathlib import Path

import numpy as np

from corpus import CorpusError, resample, run, tool
from signals import read_wav, write_wav

HERE = Path(__file__).resolve().parent
G729_SOURCE = HERE / "g729_roundtrip.c"
# Longest codec delay searched for (s): encoders' look-ahead and padding stay well below it.
MAX_DELAY = 0.080


def _sox(codec_args, decode_type=None):
    """Through a file of sox's: written with `codec_args`, read back (as `decode_type`)."""

    def trip(src, tmp):
        coded = os.path.join(tmp, "coded")
        run([tool("sox"), src] + codec_args + [coded])
        out = os.path.join(tmp, "out.wav")
        run([tool("sox")] + (["-t", decode_type] if decode_type else codec_args[:2]) + [coded, "-e", "signed",
                                                                                          "-b", "16", out])
        return out

    return trip


def _ffmpeg(codec_args, container):
    def trip(src, tmp):
        coded = os.path.join(tmp, "coded." + container)
        run([tool("ffmpeg"), "-v", "error", "-y", "-i", src] + codec_args + [coded])
        out = os.path.join(tmp, "out.wav")
        run([tool("ffmpeg"), "-v", "error", "-y", "-i", coded, "-c:a", "pcm_s16le", out])
        return out

    return trip


def _speex(quality):
    def trip(src, tmp):
        coded, out = os.path.join(tmp, "coded.spx"), os.path.join(tmp, "out.wav")
        run([tool("speexenc"), "--quality", str(quality), src, coded])
        run([tool("speexdec"), coded, out])
        return out

    return trip


def _lame(kbps):
    def trip(src, tmp):
        coded, out = os.path.join(tmp, "coded.mp3"), os.path.join(tmp, "out.wav")
        run([tool("lame"), "--quiet", "-b", str(kbps), "--cbr", src, coded])
        run([tool("lame"), "--quiet", "--decode", coded, out])
        return out

    return trip


_g729_lock = threading.Lock()


def g729_driver(folder):
    """The bcg729 driver, built once per source version into `folder`; None when it does not
    build (no bcg729 or no C compiler)."""
    digest = hashlib.sha256(G729_SOURCE.read_bytes()).hexdigest()[:12]
    program = Path(folder) / ("g729_roundtrip-" + digest)
    with _g729_lock:
        if program.exists():
            return str(program)
        cc = shutil.which("cc") or shutil.which("gcc")
        if cc is None:
            return None
        Path(folder).mkdir(parents=True, exist_ok=True)
        proc = subprocess.run([cc, "-O2", "-o", str(program) + ".tmp", str(G729_SOURCE), "-lbcg729"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if proc.returncode != 0:
            return None
        os.replace(str(program) + ".tmp", str(program))
        return str(program)


def _g729(src, tmp, tools):
    program = g729_driver(tools)
    if program is None:
        raise CorpusError("the G.729 driver does not build (libbcg729-dev and a C compiler are needed)")
    rate, frames = read_wav(src)
    out = os.path.join(tmp, "out.wav")
    pcm = np.frombuffer(run([program], frames[:, 0].tobytes()), dtype="<i2")
    write_wav(out, rate, pcm[:, None])
    return out


# name: (what it is, sample rates it takes, round trip (source wav, temporary folder) -> decoded wav)
CODECS = {
    "g711u": ("G.711 mu-law", (8000,), _sox(["-t", "wav", "-e", "u-law"])),
    "g711a": ("G.711 A-law", (8000,), _sox(["-t", "wav", "-e", "a-law"])),
    "gsm": ("GSM 06.10 full rate, 13 kbit/s", (8000,), _sox(["-t", "gsm"])),
    "amr4.75": ("AMR-NB 4.75 kbit/s", (8000,), _sox(["-t", "amr-nb", "-C", "0"], "amr-nb")),
    "amr5.9": ("AMR-NB 5.9 kbit/s", (8000,), _sox(["-t", "amr-nb", "-C", "2"], "amr-nb")),
    "amr7.95": ("AMR-NB 7.95 kbit/s", (8000,), _sox(["-t", "amr-nb", "-C", "5"], "amr-nb")),
    "amr12.2": ("AMR-NB 12.2 kbit/s", (8000,), _sox(["-t", "amr-nb", "-C", "7"], "amr-nb")),
    "g729": ("G.729, 8 kbit/s (bcg729)", (8000,), _g729),
    "g726": ("G.726 ADPCM, 32 kbit/s", (8000,), _ffmpeg(["-c:a", "g726", "-b:a", "32k"], "wav")),
    "opus6": ("Opus 6 kbit/s, VoIP", None, _ffmpeg(["-c:a", "libopus", "-b:a", "6k", "-application", "voip"],
                                                   "ogg")),
    "opus12": ("Opus 12 kbit/s, VoIP", None, _ffmpeg(["-c:a", "libopus", "-b:a", "12k", "-application", "voip"],
                                                     "ogg")),
    "speex5.95": ("Speex narrowband 5.95 kbit/s (quality 2)", (8000,), _speex(2)),
    "speex8": ("Speex narrowband 8 kbit/s (quality 3)", (8000,), _speex(3)),
    "mp3-64": ("MP3 64 kbit/s (lame)", None, _lame(64)),
}


def delay_of(reference, decoded, rate):
    """The lag (samples, >= 0) at which `decoded` best matches `reference` (cross-correlation of
    the channels' sums over the whole signal)."""
    a = reference.sum(axis=1)
    b = decoded.sum(axis=1)
    n = len(a) + len(b)
    size = 1 << int(np.ceil(np.log2(n)))
    corr = np.fft.irfft(np.fft.rfft(b, size) * np.conj(np.fft.rfft(a, size)), size)
    window = corr[:int(MAX_DELAY * rate) + 1]
    return int(np.argmax(window))


def round_trip(codec, frames, rate, tools):
    """`frames` (samples x channels, full scale 1) after the codec, aligned with the input and of
    its length; and the delay taken off, in samples. `tools` is where the G.729 driver is built."""
    _, rates, trip = CODECS[codec]
    if rates is not None and rate not in rates:
        raise ValueError("%s takes %s Hz, not %d" % (codec, rates, rate))
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.wav")
        pcm = np.clip(np.round(frames * 32767.0), -32768, 32767).astype("<i2")
        write_wav(src, rate, pcm)
        out = trip(src, tmp, tools) if trip is _g729 else trip(src, tmp)
        out_rate, decoded = read_wav(out)
    decoded = decoded.astype(np.float64) / 32768.0
    if out_rate != rate:
        decoded = np.stack([resample(decoded[:, c], out_rate, rate) for c in range(decoded.shape[1])], axis=1)
    if decoded.shape[1] != frames.shape[1]:
        decoded = np.repeat(decoded.mean(axis=1, keepdims=True), frames.shape[1], axis=1)
    lag = delay_of(frames, decoded, rate)
    decoded = decoded[lag:]
    if len(decoded) < len(frames):
        decoded = np.concatenate([decoded, np.zeros((len(frames) - len(decoded), decoded.shape[1]))])
    return decoded[:len(frames)], lag
