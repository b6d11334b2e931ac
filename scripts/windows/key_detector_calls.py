"""Test audio and comparisons for the key detector's examples in the release zip.

  key_detector_calls.py stereo OUT.wav LEFT.wav|- RIGHT.wav|-
      joins two mono 16-bit WAV files of one rate into a stereo one; - is a silent
      channel, and the shorter channel is padded with silence
  key_detector_calls.py compare DECODE.csv EXAMPLE.txt
      holds the presses an example printed (key start end channel confidence, one per
      line) to those of `dtmf2 decode --format csv`: the same keys and channels in the
      same order, start and end within 1 ms (the tool prints milliseconds)
Standard library only.
"""
import array
import csv
import sys
import wave

TOLERANCE_SECONDS = 0.001


def read_mono(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise SystemExit(f"{path}: not mono 16-bit")
        samples = array.array("h")
        samples.frombytes(w.readframes(w.getnframes()))
        return w.getframerate(), samples


def stereo(out, left, right):
    channels = [read_mono(p) if p != "-" else None for p in (left, right)]
    rates = {c[0] for c in channels if c is not None}
    if len(rates) != 1:
        raise SystemExit("the channels need one rate")
    frames = max(len(c[1]) for c in channels if c is not None)
    joined = array.array("h", bytes(4 * frames))
    for index, channel in enumerate(channels):
        if channel is not None:
            joined[index : 2 * len(channel[1]) : 2] = channel[1]
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rates.pop())
        w.writeframes(joined.tobytes())


def compare(decoded, printed):
    with open(decoded, newline="") as f:
        # The press rows; each file's own row (record "file") carries its status, not a key.
        expected = [(r["key"], float(r["start"]), float(r["end"]), int(r["channel"]))
                    for r in csv.DictReader(f) if r.get("record", "press") == "press"]
    with open(printed) as f:
        heard = [line.split() for line in f if line.strip()]
    heard = [(p[0], float(p[1]), float(p[2]), int(p[3])) for p in heard]
    print("dtmf2 decode:", " ".join(f"{k}@{c}[{s:.3f},{e:.3f}]" for k, s, e, c in expected))
    print("the example: ", " ".join(f"{k}@{c}[{s:.4f},{e:.4f}]" for k, s, e, c in heard))
    same = len(expected) == len(heard) and len(expected) > 0
    for want, got in zip(expected, heard):
        same = same and want[0] == got[0] and want[3] == got[3]
        same = same and abs(want[1] - got[1]) <= TOLERANCE_SECONDS and abs(want[2] - got[2]) <= TOLERANCE_SECONDS
    return 0 if same else 1


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "stereo":
        stereo(*sys.argv[2:])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(*sys.argv[2:]))
    else:
        raise SystemExit(__doc__)
