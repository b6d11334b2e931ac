"""The figures the default detector is held to, and the check against them."""

import math

import score

FOUND_RATE = 0.995
SPEECH_FALSE_PER_HOUR = 2.0
# The music-like signals; their own valid key pairs (played keys) are not false keys.
MUSIC_FALSE_PER_HOUR = 1.0
MEAN_TIME_ERROR_MS = 5.0
# Real channels (the phone set): codecs, backgrounds, impairments, calls, people dialling.
REAL_FOUND_RATE = 0.99
REAL_MUSIC_FALSE_PER_HOUR = 1.0  # and none on real speech


def _select(manifest, results, keep):
    info = {f["name"]: f for f in manifest["files"]}
    return score.describe(score.total([r for r in results if keep(info[r["name"]], r)]))


def summarise(manifest, results):
    """Named figures, each a score.describe() dict, for the target table."""
    # The receiver conditions' rows leave the phone set's files to rows of their own.
    valid = lambda f, r: f["expect"] == "valid" and f["kind"] != "phone"  # noqa: E731

    def grp(group, pred=lambda f: True):
        return lambda f, r: f["group"] == group and f["expect"] == "valid" and pred(f)

    def real(group, pred=lambda f: True):
        return lambda f, r: f["kind"] == "phone" and f["group"] == group and pred(f)

    rows = [
        ("valid keys, all conditions and modes", valid),
        ("valid, files", lambda f, r: valid(f, r) and r["mode"] == "file"),
        ("valid, live 20 ms blocks", lambda f, r: valid(f, r) and r["mode"] == "live20"),
        ("valid, live 100 ms blocks", lambda f, r: valid(f, r) and r["mode"] == "live100"),
        ("valid, live 1 s blocks", lambda f, r: valid(f, r) and r["mode"] == "live1000"),
        ("valid, mono", lambda f, r: valid(f, r) and f["channels"] == 1),
        ("valid, stereo", lambda f, r: valid(f, r) and f["channels"] == 2),
        ("level -3 ... -40 dBFS per tone", grp("level")),
        ("twist +4 ... 0 dB (column louder)", grp("twist", lambda f: f["x"] >= 0)),
        ("twist 0 ... -8 dB (row louder)", grp("twist", lambda f: f["x"] <= 0)),
        ("offset +-1.5 %", lambda f, r: f["group"] in ("offset", "offset-split") and f["expect"] == "valid"),
        ("40 ms tones, 40 ms pauses", lambda f, r: f["expect"] == "valid" and (
            (f["group"] == "pause" and f["x"] == 40) or (f["group"] == "rate" and "40/40" in f["series"]))),
        ("SNR >= 15 dB", grp("snr")),
        ("every rate, mono and stereo", grp("rate")),
        ("held 2 s", grp("held")),
        ("DC offset", lambda f, r: f["group"] == "hostile" and f["x"] == "dc"),
        ("rejects: all", lambda f, r: f["expect"] == "reject" and f["group"] not in ("speech", "music")
         and f["kind"] != "phone"),
        ("rejects: tones <= 20 ms", lambda f, r: f["group"] == "tone" and f["expect"] == "reject"),
        ("rejects: offset >= 3.5 %", lambda f, r: f["group"] in ("offset", "offset-split")
         and f["expect"] == "reject"),
        ("rejects: single tones", lambda f, r: f["group"] == "single"),
        ("rejects: full-scale noise, silence", lambda f, r: f["group"] == "hostile" and f["expect"] == "reject"),
        ("speech", lambda f, r: f["group"] == "speech"),
        ("music", lambda f, r: f["group"] == "music"),
        ("real channels: valid keys", lambda f, r: f["kind"] == "phone" and f["expect"] == "valid"),
        ("real: codecs", real("codec")),
        ("real: backgrounds >= 10 dB", real("background")),
        ("real: packet loss", real("loss")),
        ("real: echo", real("echo")),
        ("real: band limits", real("band")),
        ("real: stereo calls", real("call")),
        ("real: people dialling", real("dialling")),
        ("real speech, 8000 Hz", real("real-speech", lambda f: f["rate"] == 8000)),
        ("real speech, 44100 Hz", real("real-speech", lambda f: f["rate"] == 44100)),
        ("real music, 8000 Hz", real("real-music", lambda f: f["rate"] == 8000)),
        ("real music, 44100 Hz", real("real-music", lambda f: f["rate"] == 44100)),
    ]
    summary = {}
    for name, keep in rows:
        summary[name] = _select(manifest, results, keep)
    summary["_quietest"] = quietest_level(manifest, results)
    summary["_quiet_channel"] = quiet_channel_keys(manifest, results)
    return summary


def quiet_channel_keys(manifest, results):
    """Keys reported on the channels of stereo calls that carry no press (the talker's side):
    None when there are no such channels, or when the detector names no channel."""
    info = {f["name"]: f for f in manifest["files"]}
    count, seen = 0, False
    for r in results:
        f = info[r["name"]]
        if f["kind"] != "phone" or f["group"] != "call":
            continue
        keyed = {p.get("channel") for p in f["presses"]}
        quiet = [str(c) for c in range(f["channels"]) if c not in keyed]
        if not quiet:
            continue
        if r.get("false_channels") is None:
            return None
        seen = True
        count += sum(r["false_channels"].get(c, 0) for c in quiet)
    return count if seen else None


def quietest_level(manifest, results):
    """The lowest level (dBFS per tone) down to which, in files of both formats, at least 99.5 %
    of the presses were found at every level, with none split; None when not even the loudest."""
    info = {f["name"]: f for f in manifest["files"]}
    by_level = {}
    for r in results:
        f = info[r["name"]]
        if f["group"] == "level" and r["mode"] == "file":
            by_level.setdefault(f["x"], []).append(r)
    best = None
    for level in sorted(by_level, reverse=True):
        d = score.describe(score.total(by_level[level]))
        if d["found_rate"] >= FOUND_RATE and d["split"] == 0:
            best = level
        else:
            break
    return best


def _fmt(d):
    if d["found"]:
        found = "%d/%d (%.2f %%)" % (d["found"], d["presses"], 100.0 * d["found_rate"])
        timing = "start %+.1f (|%.1f|) ms, end %+.1f (|%.1f|) ms" % (
            d["start_mean_ms"], d["start_abs_ms"], d["end_mean_ms"], d["end_abs_ms"]) \
            if not math.isnan(d["start_mean_ms"]) else "no times"
    else:
        found, timing = ("0/%d" % d["presses"]) if d["presses"] else "-", ""
    rate = "(%.1f/h over %.1f min)" % (d["false_per_hour"], 60 * d["hours"]) if not d["presses"] else ""
    if d["played"]:
        rate += " its own valid keys reported %d / played %d" % (d["played_reported"], d["played"])
    return "%-22s split %-4d false %-4d %s %s" % (found, d["split"], d["false"], rate, timing)


def print_summary(name, summary, out):
    out.write("== %s\n" % name)
    for row, d in summary.items():
        if row.startswith("_") or (d["presses"] == 0 and d["hours"] == 0):
            continue
        out.write("  %-38s %s\n" % (row, _fmt(d)))
    q = summary["_quietest"]
    if q is not None:
        out.write("  %-38s %s dBFS per tone\n" % ("quietest level found", q))
    if summary.get("_quiet_channel") is not None:
        out.write("  %-38s %d\n" % ("keys on the talker's side of calls", summary["_quiet_channel"]))


def failures(summary):
    """What the detector missed, as sentences; empty when every target on the set is met."""
    out = []
    valid = summary["valid keys, all conditions and modes"]
    if valid["presses"]:
        if valid["found_rate"] < FOUND_RATE:
            out.append("valid keys found %.2f %% < %.1f %%" % (100 * valid["found_rate"], 100 * FOUND_RATE))
        if valid["split"]:
            out.append("%d split presses" % valid["split"])
        if valid["false"]:
            out.append("%d false keys among valid presses" % valid["false"])
        # The mean of the absolute errors, not only the bias: a shift of the press times by the
        # tolerance then fails whichever way the detector leans.
        for what in ("start", "end"):
            error = valid[what + "_abs_ms"]
            if not error <= MEAN_TIME_ERROR_MS:
                out.append("mean %s error %.1f ms beyond %.0f ms" % (what, error, MEAN_TIME_ERROR_MS))
    rejects = summary["rejects: all"]
    if rejects["false"]:
        out.append("%d keys on reject conditions" % rejects["false"])
    out.extend(over_budget(summary.get("speech"), SPEECH_FALSE_PER_HOUR, "speech"))
    out.extend(over_budget(summary.get("music"), MUSIC_FALSE_PER_HOUR, "music"))
    out.extend(real_failures(summary))
    return out


def over_budget(figures, per_hour, what):
    """The failure of a keyless corpus whose false keys exceed `per_hour` over its hours, rounded
    up (so a short corpus may have one); none where the corpus was not run."""
    if not figures or figures["hours"] <= 0:
        return []
    budget = math.ceil(per_hour * figures["hours"])
    if figures["false"] <= budget:
        return []
    return ["%d false keys on %.1f min of %s (budget %d)" % (figures["false"], 60 * figures["hours"], what, budget)]


def real_failures(summary):
    """The real channels' share of failures()."""
    out = []
    real = summary.get("real channels: valid keys")
    if real and real["presses"]:
        if real["found_rate"] < REAL_FOUND_RATE:
            out.append("valid keys on real channels found %.2f %% < %.0f %%" % (100 * real["found_rate"],
                                                                              100 * REAL_FOUND_RATE))
        if real["split"]:
            out.append("%d split presses on real channels" % real["split"])
        if real["false"]:
            out.append("%d false keys among valid presses on real channels" % real["false"])
    if summary.get("_quiet_channel"):
        out.append("%d keys on the talker's side of stereo calls" % summary["_quiet_channel"])
    for rate in (8000, 44100):
        speech = summary.get("real speech, %d Hz" % rate)
        if speech and speech["hours"] > 0 and speech["false"]:
            out.append("%d false keys on %.1f min of real speech at %d Hz" % (speech["false"], 60 * speech["hours"],
                                                                              rate))
        out.extend(over_budget(summary.get("real music, %d Hz" % rate), REAL_MUSIC_FALSE_PER_HOUR,
                               "real music at %d Hz" % rate))
    return out
