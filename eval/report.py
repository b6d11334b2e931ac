#!/usr/bin/env python3
"""Writes docs/detection.md and its plots from the results of eval/suite.py on a set (normally
`full`). Run through `bash eval/run.sh`, which produces those results first."""

import argparse
import json
import math
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import matplotlib  # noqa: E402

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import roundtrips  # noqa: E402
import score  # noqa: E402
import targets  # noqa: E402

ROOT = HERE.parent
ORDER = ("default", "literal", "dtmf_rx", "multimon")
LABELS = {"default": "dtmf2 (default)", "literal": "dtmf2 --literal", "dtmf_rx": "spandsp dtmf_rx",
          "multimon": "multimon-ng"}
STYLES = {"default": dict(color="#1f77b4", linestyle="-", marker="o"),
          "literal": dict(color="#ff7f0e", linestyle="--", marker="s"),
          "dtmf_rx": dict(color="#2ca02c", linestyle=":", marker="^"),
          "multimon": dict(color="#9467bd", linestyle="-.", marker="v")}
FORMATS = ("8000 Hz mono", "44100 Hz stereo")
MODE_LABELS = {"file": "file", "live20": "live, 20 ms blocks", "live100": "live, 100 ms blocks",
               "live1000": "live, 1 s blocks"}
DPI = 72


class Data:
    def __init__(self, folder):
        self.manifest = json.loads((folder / "manifest.json").read_text())
        self.info = {f["name"]: f for f in self.manifest["files"]}
        self.results = {}
        for name in ORDER:
            path = folder / ("results-%s.json" % name)
            if path.exists():
                self.results[name] = json.loads(path.read_text())["results"]
        for path in sorted(folder.glob("results-*.json")):
            name = path.stem[len("results-"):]
            if name not in self.results:
                self.results[name] = json.loads(path.read_text())["results"]
        self.detectors = list(self.results)

    def select(self, detector, keep):
        return score.describe(score.total([r for r in self.results[detector] if keep(self.info[r["name"]], r)]))

    def curve(self, detector, group, series, mode="file", accepted=False):
        """(x values, percentages) of a group's conditions in one series."""
        xs = sorted({f["x"] for f in self.manifest["files"] if f["group"] == group and f["series"] == series})
        ys = []
        for x in xs:
            d = self.select(detector, lambda f, r, x=x: f["group"] == group and f["series"] == series
                            and f["x"] == x and r["mode"] == mode)
            ys.append(100.0 * (d["accepted_rate"] if accepted else d["found_rate"]))
        return xs, ys


def style(name):
    return STYLES.get(name, dict(color="#7f7f7f", linestyle="-.", marker="x"))


def label(name):
    return LABELS.get(name, name)


def sweep_figure(data, group, xlabel, path, accepted=False, valid=None, reject=None, log_x=False):
    fig, axes = plt.subplots(1, 2, figsize=(8.0, 2.9), sharey=True)
    for ax, fmt in zip(axes, FORMATS):
        for name in data.detectors:
            xs, ys = data.curve(name, group, fmt, accepted=accepted)
            ax.plot(xs, ys, label=label(name), markersize=3.5, linewidth=1.2, **style(name))
        if valid:
            ax.axvspan(valid[0], valid[1], color="#2ca02c", alpha=0.08, lw=0)
        for span in reject or ():
            ax.axvspan(span[0], span[1], color="#d62728", alpha=0.08, lw=0)
        ax.set_title(fmt, fontsize=9)
        ax.set_xlabel(xlabel, fontsize=8)
        ax.grid(alpha=0.3)
        ax.tick_params(labelsize=7)
        ax.set_ylim(-3, 103)
        if log_x:
            ax.set_xscale("log")
    axes[0].set_ylabel("reported as the key (%)" if accepted else "found (%)", fontsize=8)
    axes[1].legend(fontsize=7, loc="best")
    fig.tight_layout()
    fig.savefig(path, dpi=DPI)
    plt.close(fig)


def rate_figure(data, path):
    modes = ("file", "live20", "live100", "live1000")
    fig, axes = plt.subplots(1, 4, figsize=(10.0, 3.0), sharey=True)
    rates = sorted({f["x"] for f in data.manifest["files"] if f["group"] == "rate"})
    for ax, mode in zip(axes, modes):
        for name in data.detectors:
            for timing, width, alpha in (("plain", 1.4, 1.0), ("40/40", 0.9, 0.55)):
                ys = [100.0 * data.select(name, lambda f, r, x=x, t=timing: f["group"] == "rate" and f["x"] == x
                                          and f["series"].endswith(t) and r["mode"] == mode)["found_rate"]
                      for x in rates]
                st = dict(style(name), linestyle="-" if timing == "plain" else "--")
                ax.plot(rates, ys, label="%s, %s" % (label(name), "80 ms tones" if timing == "plain"
                                                     else "40 ms tones, 40 ms pauses"),
                        markersize=3.0, linewidth=width, alpha=alpha, **st)
        ax.set_xscale("log")
        ax.set_title(MODE_LABELS[mode], fontsize=9)
        ax.set_xlabel("rate (Hz)", fontsize=8)
        ax.grid(alpha=0.3)
        ax.tick_params(labelsize=7)
        ax.set_ylim(-3, 103)
    axes[0].set_ylabel("found (%)", fontsize=8)
    top_legend(fig, axes[0], 3)
    fig.savefig(path, dpi=DPI)
    plt.close(fig)


def top_legend(fig, ax, columns=None):
    """The legend above the panels, where it hides no data."""
    handles, labels = ax.get_legend_handles_labels()
    rows = 2 if columns and len(labels) > columns else 1
    fig.legend(handles, labels, loc="upper center", ncol=columns or len(labels), fontsize=7, frameon=False)
    fig.tight_layout(rect=(0, 0, 1, 0.90 if rows == 1 else 0.82))


def bars(ax, groups, values, ylabel, log=False):
    """Grouped bars: values[detector] is a list over groups; each bar labelled with its value."""
    n = len(values)
    width = 0.8 / max(n, 1)
    for i, (name, ys) in enumerate(values.items()):
        xs = [g + (i - (n - 1) / 2.0) * width for g in range(len(groups))]
        ax.bar(xs, [max(y, 0.0) for y in ys], width, label=label(name), color=style(name)["color"])
        for x, y in zip(xs, ys):
            ax.annotate(("%.3g" % y) if not math.isnan(y) else "-", (x, max(y, 0.0)), ha="center",
                        va="bottom", fontsize=6)
    ax.set_xticks(range(len(groups)))
    ax.set_xticklabels(groups, fontsize=7)
    ax.set_ylabel(ylabel, fontsize=8)
    ax.tick_params(labelsize=7)
    if log:
        ax.set_yscale("symlog", linthresh=1.0)
    ax.grid(alpha=0.3, axis="y")


def blocks_figure(data, path):
    modes = ("file", "live20", "live100", "live1000")
    fig, axes = plt.subplots(1, 2, figsize=(8.0, 2.8))
    found = {n: [100.0 * data.select(n, lambda f, r, m=m: f["expect"] == "valid" and f["kind"] == "synthetic"
                                     and r["mode"] == m)["found_rate"] for m in modes] for n in data.detectors}
    split = {n: [float(data.select(n, lambda f, r, m=m: f["expect"] == "valid" and f["kind"] == "synthetic"
                                   and r["mode"] == m)["split"]) for m in modes] for n in data.detectors}
    names = [MODE_LABELS[m].replace("live, ", "") for m in modes]
    bars(axes[0], names, found, "valid presses found (%)")
    axes[0].set_ylim(0, 110)
    bars(axes[1], names, split, "split presses", log=True)
    top_legend(fig, axes[0])
    fig.savefig(path, dpi=DPI)
    plt.close(fig)


def false_bars(data, cells, path):
    """Bars of false keys per hour: `cells` are (label, test of a file and its result) pairs."""
    values = {n: [data.select(n, pick)["false_per_hour"] for _, pick in cells] for n in data.detectors}
    fig, ax = plt.subplots(figsize=(8.0, 2.8))
    bars(ax, [c[0] for c in cells], values, "false keys per hour", log=True)
    top_legend(fig, ax)
    fig.savefig(path, dpi=DPI)
    plt.close(fig)


def false_figure(data, path):
    cells = [("speech, file", "speech", "file"), ("speech, 100 ms", "speech", "live100"),
             ("music, file", "music", "file"), ("music, 100 ms", "music", "live100")]
    false_bars(data, [(name, lambda f, r, g=g, m=m: f["group"] == g and r["mode"] == m) for name, g, m in cells],
               path)


def timing_figure(data, path):
    fig, axes = plt.subplots(1, 2, figsize=(8.0, 2.7), sharey=True)
    for ax, key, title in zip(axes, ("start_errors", "end_errors"), ("start", "end")):
        for name in data.detectors:
            errors = []
            for r in data.results[name]:
                f = data.info[r["name"]]
                if f["expect"] == "valid" and f["kind"] == "synthetic" and r["mode"] == "file":
                    errors.extend(1000.0 * e for e in r[key])
            if errors:
                ax.hist(errors, bins=[b * 2.0 for b in range(-20, 21)], histtype="step", density=True,
                        label=label(name), color=style(name)["color"], linewidth=1.3)
        ax.set_title("%s error, valid presses in files" % title, fontsize=9)
        ax.set_xlabel("reported minus true (ms)", fontsize=8)
        ax.tick_params(labelsize=7)
        ax.grid(alpha=0.3)
    axes[0].set_ylabel("share per ms", fontsize=8)
    axes[1].legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(path, dpi=DPI)
    plt.close(fig)


def pct(d, key="found_rate", count="found", of="presses"):
    if not d[of]:
        return "-"
    return "%.2f %% (%d/%d)" % (100.0 * d[key], d[count], d[of])


def target_rows(data):
    """(row, target, {detector: cell}) of the target table."""
    summaries = {n: targets.summarise(data.manifest, data.results[n]) for n in data.detectors}

    def cell(row, fmt):
        return {n: fmt(summaries[n][row]) if row in summaries[n] else "-" for n in data.detectors}

    found = lambda d: pct(d)  # noqa: E731
    false = lambda d: "%d" % d["false"]  # noqa: E731
    rows = [("valid keys found, every condition, format and mode", ">= 99.5 %",
             cell("valid keys, all conditions and modes", found))]
    for row in ("valid, files", "valid, live 20 ms blocks", "valid, live 100 ms blocks", "valid, live 1 s blocks",
                "valid, mono", "valid, stereo", "level -3 ... -40 dBFS per tone", "twist +4 ... 0 dB (column louder)",
                "twist 0 ... -8 dB (row louder)", "offset +-1.5 %", "40 ms tones, 40 ms pauses", "SNR >= 15 dB",
                "every rate, mono and stereo", "held 2 s", "DC offset"):
        rows.append(("- " + row, ">= 99.5 %", cell(row, found)))
    rows.append(("keys on reject conditions (all)", "0", cell("rejects: all", false)))
    for row in ("rejects: tones <= 20 ms", "rejects: offset >= 3.5 %", "rejects: single tones",
                "rejects: full-scale noise, silence"):
        rows.append(("- " + row[len("rejects: "):], "0", cell(row, false)))
    per_hour = lambda d: "%.1f /h (%d in %.1f h)" % (d["false_per_hour"], d["false"], d["hours"])  # noqa: E731
    rows.append(("false keys on speech", "<= %g /h" % targets.SPEECH_FALSE_PER_HOUR, cell("speech", per_hour)))
    rows.append(("false keys on music", "<= %g /h" % targets.MUSIC_FALSE_PER_HOUR, cell("music", per_hour)))
    rows.append(("music's own valid key pairs (reported / played)", "-",
                 cell("music", lambda d: "%d / %d" % (d["played_reported"], d["played"]))))
    rows.append(("split presses (valid conditions, every mode)", "0",
                 cell("valid keys, all conditions and modes", lambda d: "%d" % d["split"])))
    timing = lambda d: "no times" if math.isnan(d["start_mean_ms"]) else (  # noqa: E731
        "%+.1f / %+.1f ms (abs %.1f / %.1f)" % (d["start_mean_ms"], d["end_mean_ms"], d["start_abs_ms"],
                                                d["end_abs_ms"]))
    rows.append(("mean start / end error (valid, every mode)", "within 5 ms",
                 cell("valid keys, all conditions and modes", timing)))
    rows.append(("quietest level down to which >= 99.5 % are found (files)", "-40 dBFS",
                 {n: ("%s dBFS" % summaries[n]["_quietest"]) if summaries[n]["_quietest"] is not None else "none"
                  for n in data.detectors}))
    held = {n: "%d presses for %d" % (data.select(n, lambda f, r: f["group"] == "held" and r["mode"] == "live100"
                                                   and f["rate"] == 8000)["reported"],
                                       data.select(n, lambda f, r: f["group"] == "held" and r["mode"] == "live100"
                                                   and f["rate"] == 8000)["presses"]) for n in data.detectors}
    rows.append(("keys held 2 s, live 8000 Hz in 100 ms blocks", "1 press each", held))
    snr9 = {n: "%s, %d split" % (pct(d), d["split"]) for n, d in
            ((n, data.select(n, lambda f, r: f["group"] == "snr" and f["x"] == 9 and r["mode"] == "file"))
             for n in data.detectors)}
    rows.append(("noise at 9 dB SNR (files)", "-", snr9))
    for ms in (5, 10):
        cells = {n: "%s, %d split" % (pct(d), d["split"]) for n, d in
                 ((n, data.select(n, lambda f, r, ms=ms: f["group"] == "dropout" and f["x"] == ms
                                  and r["mode"] == "file")) for n in data.detectors)}
        rows.append(("100 ms presses silent for %d ms in the middle (files)" % ms, "-", cells))
    if any(f["kind"] == "phone" for f in data.manifest["files"]):
        rows.extend(real_rows(data, summaries, cell))
    return rows


def real_rows(data, summaries, cell):
    """The target rows of the phone set's real channels."""
    rows = []
    real = "real channels: valid keys"
    peers = [summaries[n][real]["found_rate"] for n in data.detectors if n not in ("default", "literal")
             and summaries[n][real]["presses"]]
    best = (" and >= best peer (%.2f %%)" % (100.0 * max(peers))) if peers else ""
    rows.append(("valid keys found on real channels (codecs, backgrounds >= 10 dB, impairments)",
                 ">= %.0f %%%s" % (100 * targets.REAL_FOUND_RATE, best), cell(real, pct)))
    for row in ("codecs", "backgrounds >= 10 dB", "packet loss", "echo", "band limits", "stereo calls",
                "people dialling"):
        rows.append(("- " + row, ">= %.0f %%" % (100 * targets.REAL_FOUND_RATE), cell("real: " + row, pct)))
    rows.append(("split presses and false keys on real channels", "0",
                 cell(real, lambda d: "%d split, %d false" % (d["split"], d["false"]))))
    rows.append(("keys on the talker's side of stereo calls", "0",
                 {n: "no channels" if summaries[n]["_quiet_channel"] is None and summaries[n][real]["false"]
                  else "%d" % (summaries[n]["_quiet_channel"] or 0) for n in data.detectors}))
    per_hour = lambda d: "%.1f /h (%d in %.2f h)" % (d["false_per_hour"], d["false"], d["hours"])  # noqa: E731
    for kind, target in (("speech", "0"), ("music", "<= %g /h" % targets.REAL_MUSIC_FALSE_PER_HOUR)):
        for rate, fmt in ((8000, "8000 Hz mono"), (44100, "44100 Hz stereo")):
            rows.append(("false keys on real %s, %s" % (kind, fmt), target,
                         cell("real %s, %d Hz" % (kind, rate), per_hour)))
    return rows


# The phone set's groups: (title, group, text, plot key).
REAL_SECTIONS = (
    ("Codecs", "codec", "Presses at -13 dBFS per tone (80 ms, pauses of 80 to 110 ms) encoded and decoded again at "
     "8000 Hz mono (MP3 also at 44100 Hz stereo): sox for G.711, GSM and AMR-NB, bcg729 for G.729, ffmpeg for "
     "G.726 and Opus, speexenc, lame. The decoded audio is put back in time by the codec's delay (found by "
     "cross-correlation)."),
    ("Keys over real music and speech", "background", "The same presses over orchestral game music "
     "(warzone2100-music) or people talking (fillets-ng-data-nl, the Dutch voices of a game's dialogues), the "
     "tone pair's power that many dB above the background's power in 300 ... 3400 Hz."),
    ("Packet loss", "loss", "20 ms lost as silence every 200 ms, from a random phase; mono at each rate. A press "
     "cut in two is still one press."),
    ("Echo", "echo", "The signal and itself 20 ms later at -10 dB."),
    ("Band limits", "band", "A 300 ... 3400 Hz channel (4th-order high- and low-pass) and a steeper, narrower "
     "400 ... 2400 Hz one (16th order); causal filters, their delay at the tones taken off the truth."),
    ("Stereo calls", "call", "A 16-digit card number typed in groups of four (presses of 70 to 130 ms at -20 dBFS "
     "per tone) six times on one channel, a person talking (peaks at -6 dBFS) on the other; with crosstalk, "
     "each side leaks into the other 35 dB down. A key reported on the talker's side is a false key (where the "
     "detector says the channel: the peers mix the channels and are scored on keys alone)."),
    ("People dialling", "dialling", "Presses of 40 to 200 ms, gaps of 40 to 500 ms, each press at its own level "
     "(-30 ... -6 dBFS for the louder tone) and twist (-6 ... +3 dB)."),
)


def real_conditions(data, group):
    """(series, x) of a phone group's conditions, in the manifest's order."""
    seen = []
    for f in data.manifest["files"]:
        if f["kind"] == "phone" and f["group"] == group and (f["series"], f["x"]) not in seen:
            seen.append((f["series"], f["x"]))
    return seen


def real_select(data, name, group, series, x):
    return data.select(name, lambda f, r: f["kind"] == "phone" and f["group"] == group and f["series"] == series
                       and f["x"] == x and r["mode"] == "file")


def condition_label(group, series, x):
    if group == "codec":
        what = roundtrips.CODECS.get(x, (x,))[0]
        return what if series == "8000 Hz mono" else "%s, %s" % (what, series)
    if group == "background":
        return "%s, %s dB" % (series, x)
    if group == "loss":
        return "%s Hz" % x
    if group == "dialling":
        return "%s, take %s" % (series, x)
    return "%s, %s" % (series, x)


def real_figure(data, group, path):
    conds = real_conditions(data, group)
    fig, ax = plt.subplots(figsize=(8.0, 0.9 + 0.28 * len(conds) * max(1, len(data.detectors)) / 2.0))
    n = len(data.detectors)
    height = 0.8 / max(n, 1)
    for i, name in enumerate(data.detectors):
        ys = [g + (i - (n - 1) / 2.0) * height for g in range(len(conds))]
        xs = [100.0 * real_select(data, name, group, series, x)["found_rate"] for series, x in conds]
        ax.barh(ys, [0.0 if math.isnan(v) else v for v in xs], height, label=label(name), color=style(name)["color"])
    ax.set_yticks(range(len(conds)))
    ax.set_yticklabels([condition_label(group, series, x) for series, x in conds], fontsize=7)
    ax.invert_yaxis()
    ax.set_xlim(0, 100)
    ax.axvline(100 * targets.REAL_FOUND_RATE, color="#d62728", linewidth=0.8, linestyle=":")
    ax.set_xlabel("found (%), files", fontsize=8)
    ax.tick_params(labelsize=7)
    ax.grid(alpha=0.3, axis="x")
    top_legend(fig, ax)
    fig.savefig(path, dpi=DPI)
    plt.close(fig)


def real_false_figure(data, path):
    cells = [("speech, 8000 Hz", "real-speech", 8000), ("speech, 44100 Hz", "real-speech", 44100),
             ("music, 8000 Hz", "real-music", 8000), ("music, 44100 Hz", "real-music", 44100)]
    false_bars(data, [(name, lambda f, r, g=g, rate=rate: f["group"] == g and f["rate"] == rate)
                      for name, g, rate in cells], path)


def real_table(data, group):
    head = "| condition | " + " | ".join(label(n) for n in data.detectors) + " |"
    lines = [head, "|---|" + "---|" * len(data.detectors)]
    for series, x in real_conditions(data, group):
        cells = []
        for n in data.detectors:
            d = real_select(data, n, group, series, x)
            cells.append("%d/%d, %d false, %d split" % (d["found"], d["presses"], d["false"], d["split"]))
        lines.append("| %s | %s |" % (condition_label(group, series, x), " | ".join(cells)))
    return "\n".join(lines)


def write_real_sections(data, add, images):
    add("## Real channels")
    add("")
    add("The phone set (`python3 eval/suite.py --set phone`): what calls and their recordings do to the keys, 96 "
        "presses per condition and file, decoded as files and in 100 ms blocks (the tables and plots show files). "
        "Each cell: presses found of those played, false keys, split presses.")
    add("")
    for title, group, text in REAL_SECTIONS:
        if not real_conditions(data, group):
            continue
        add("### %s" % title)
        add("")
        add(text)
        add("")
        add("![%s](%s)" % (title, images["real-" + group]))
        add("")
        add(real_table(data, group))
        add("")
    add("### Real music and speech alone")
    add("")
    add("Excerpts of every track of warzone2100-music (2 min each, peaks at -1 to -10 dBFS) and talk made of "
        "fillets-ng-data-nl's clips (3 min a file; at 44100 Hz another talker on the right), no press in them: "
        "every key is false. Note the logarithmic scale.")
    add("")
    add("![Real music and speech alone](%s)" % images["real-false"])
    add("")
    add("| recording | hours | " + " | ".join(label(n) for n in data.detectors) + " |")
    add("|---|---|" + "---|" * len(data.detectors))
    for group in ("real-speech", "real-music"):
        for rate, fmt in ((8000, "8000 Hz mono"), (44100, "44100 Hz stereo")):
            for mode in ("file", "live100"):
                ds = [data.select(n, lambda f, r: f["group"] == group and f["rate"] == rate and r["mode"] == mode)
                      for n in data.detectors]
                add("| %s, %s, %s | %.2f | %s |" % (group[len("real-"):], fmt, MODE_LABELS[mode],
                                                   ds[0]["hours"] if ds else 0,
                                                   " | ".join("%d (%.1f /h)" % (d["false"], d["false_per_hour"])
                                                              for d in ds)))
    add("")


def sweep_table(data, group, accepted=False):
    xs = sorted({f["x"] for f in data.manifest["files"] if f["group"] == group})
    head = "| value | " + " | ".join("%s, %s" % (label(n), fmt.split(" Hz")[0] + " Hz " + fmt.split()[-1])
                                     for fmt in FORMATS for n in data.detectors) + " |"
    lines = [head, "|" + "---|" * (1 + len(FORMATS) * len(data.detectors))]
    for x in xs:
        cells = []
        for fmt in FORMATS:
            for n in data.detectors:
                d = data.select(n, lambda f, r, x=x, fmt=fmt: f["group"] == group and f["x"] == x
                                and f["series"] == fmt and r["mode"] == "file")
                rate = d["accepted_rate"] if accepted else d["found_rate"]
                cells.append("-" if math.isnan(rate) else "%.0f" % (100.0 * rate))
        expect = {f["expect"] for f in data.manifest["files"] if f["group"] == group and f["x"] == x}
        mark = " (valid)" if expect == {"valid"} else " (reject)" if expect == {"reject"} else ""
        lines.append("| %s%s | %s |" % (x, mark, " | ".join(cells)))
    return "\n".join(lines)


def write_markdown(data, out, images):
    hours = {}
    for f in data.manifest["files"]:
        part = f["group"] if f["kind"] == "corpus" else f["kind"]
        hours[part] = hours.get(part, 0.0) + f["seconds"] / 3600.0
    lines = []
    add = lines.append
    add("# Detection: measured characterisation")
    add("")
    add("Figures of `dtmf2 decode` (its default detector and `--literal`, the recogniser alone as the "
        "COM component runs it) and of spandsp's `dtmf_rx` on the evaluation suite (`eval/`). "
        "Every figure and plot here is made again by one command:")
    add("")
    add("```sh")
    add("bash eval/run.sh     # builds dtmf2 and the peer, runs the full suite, writes this page")
    add("```")
    add("")
    add("The suite (`eval/README.md`) is generated, not stored: %.1f min of receiver conditions "
        "(ITU-T Q.24: level, twist, frequency offset, tone and pause duration, noise, single tones) "
        "at 8000 Hz mono and 44100 Hz stereo and at every one of the twelve rates, each decoded as a "
        "file and as live input in 20 ms, 100 ms and 1 s blocks; %.1f min of synthetic speech "
        "(espeak-ng in %d languages with voice variants, rates and pitches, and festival's voices) and "
        "%.1f min of music-like signals (sox `synth`), each decoded as a file and in 100 ms blocks. "
        "A report is *found* when it names the key of a true press it overlaps (30 ms slack); further "
        "reports of the same press are *splits*; every other report is a *false key*. "
        "A few of the music's chains play a *played key*: two steady notes within 1.5 %% of a row and a "
        "column tone, twist within -8 ... +4 dB and every other partial in the band at least 15 dB "
        "weaker, for 40 ms or more; by the accept conditions above that is a valid key, so a report of "
        "it (its key, on its channel, at its time) is counted beside the false keys, not among them."
        % (60 * hours.get("synthetic", 0), 60 * hours.get("speech", 0),
           len({f["x"] for f in data.manifest["files"] if f["group"] == "speech" and f["series"] == "espeak-ng"}),
           60 * hours.get("music", 0)))
    if hours.get("phone"):
        add("")
        add("Real channels (the phone set, %.1f min): codec round trips, keys over recorded music and speech, "
            "packet loss, echo, band limits, stereo calls with a talker on the other side, people dialling, and "
            "recorded music and speech alone; their figures are kept apart from the receiver conditions' and "
            "come last." % (60 * hours["phone"]))
    add("")
    add("`dtmf_rx` works at 8000 Hz on one channel; its wrapper (`bench/peer/`) averages the channels "
        "and converts the rate, and takes the receiver's mean confirmation delays (29.5 ms at the "
        "start, 21.5 ms at the end, measured on clean tones) off its times. It reads the whole input "
        "at once, so its figures are the same in every mode.")
    if "multimon" in data.detectors:
        add("")
        add("multimon-ng (`eval/multimon.py`: channels averaged, rate converted to its 22050 Hz) prints "
            "keys without times, so it is scored on the order of its keys alone (a least-cost alignment "
            "with the true sequence) and has no timing figures.")
    add("")
    add("## Targets")
    add("")
    add("| figure | target | " + " | ".join(label(n) for n in data.detectors) + " |")
    add("|---|---|" + "---|" * len(data.detectors))
    for row, target, cells in target_rows(data):
        add("| %s | %s | %s |" % (row, target, " | ".join(cells[n] for n in data.detectors)))
    add("")
    sections = [
        ("Level", "level", "Peak level of each tone, twist 0, 80 ms tones. Valid from -3 to -40 dBFS "
         "(at -3 dBFS per tone the pair's peaks clip).", False),
        ("Noise", "snr", "White noise in 300 ... 3400 Hz; SNR is the tone pair's power over the noise's. "
         "Valid from 15 dB.", False),
        ("Twist", "twist", "Column tone minus row tone, the louder at -10 dBFS. Valid from -8 to +4 dB.", False),
        ("Frequency offset", "offset", "Both tones off by the same share. Valid within ±1.5 %; from ±3.5 % "
         "a press must not be reported (the plot shows how often it was).", True),
        ("Tone duration", "tone", "Tones of 10 ... 60 ms with 60 ms pauses. Valid from 40 ms; 20 ms and "
         "shorter must not be reported.", True),
        ("Pause duration", "pause", "40 ms tones, every other press repeating the key before it, pauses of "
         "10 ... 60 ms. Valid from 40 ms.", False),
    ]
    for title, group, text, accepted in sections:
        add("## %s" % title)
        add("")
        add(text)
        add("")
        add("![%s](%s)" % (title, images[group]))
        add("")
        add("%s, files, in %%:" % ("Reported as the key" if accepted else "Found"))
        add("")
        add(sweep_table(data, group, accepted))
        add("")
    add("## Block size and rate")
    add("")
    add("Every offered rate, mono and stereo, 80 ms tones and 40 ms tones with 40 ms pauses; the "
        "same files as files and as live input in blocks of 20 ms, 100 ms and 1 s. The bars pool "
        "every valid receiver condition of the suite per mode.")
    add("")
    add("![Rate](%s)" % images["rate"])
    add("")
    add("![Blocks](%s)" % images["blocks"])
    add("")
    add("| mode | " + " | ".join(label(n) for n in data.detectors) + " |")
    add("|---|" + "---|" * len(data.detectors))
    for mode in ("file", "live20", "live100", "live1000"):
        ds = [data.select(n, lambda f, r: f["expect"] == "valid" and f["kind"] == "synthetic" and r["mode"] == mode)
              for n in data.detectors]
        add("| %s | %s |" % (MODE_LABELS[mode], " | ".join("%s, %d split" % (pct(d), d["split"]) for d in ds)))
    add("")
    add("## False keys on speech and music")
    add("")
    add("No press is played in these files: every key reported is false, save reports of the music's own "
        "valid key pairs (*played*, last column: reported / played). Note the logarithmic scale.")
    add("")
    add("![False keys](%s)" % images["false"])
    add("")
    add("| corpus, mode | hours | " + " | ".join(label(n) for n in data.detectors) + " | played |")
    add("|---|---|" + "---|" * (len(data.detectors) + 1))
    for group in ("speech", "music"):
        for mode in ("file", "live100"):
            ds = [data.select(n, lambda f, r: f["group"] == group and r["mode"] == mode) for n in data.detectors]
            played = ", ".join("%s %d / %d" % (label(n), d["played_reported"], d["played"])
                               for n, d in zip(data.detectors, ds)) if any(d["played"] for d in ds) else "-"
            add("| %s, %s | %.2f | %s | %s |" % (
                group, MODE_LABELS[mode], ds[0]["hours"] if ds else 0,
                " | ".join("%d (%.1f /h)" % (d["false"], d["false_per_hour"]) for d in ds), played))
    add("")
    add("## Timing")
    add("")
    add("Start and end errors of the valid presses found in files (reported minus true).")
    add("")
    add("![Timing](%s)" % images["timing"])
    add("")
    if "real-false" in images:
        write_real_sections(data, add, images)
    out.write_text("\n".join(lines) + "\n")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--results", default=str(ROOT / "build" / "eval" / "full"), help="a set's folder")
    parser.add_argument("--docs", default=str(ROOT / "docs"))
    args = parser.parse_args(argv)
    data = Data(Path(args.results))
    if not data.detectors:
        sys.stderr.write("report: no results in %s (run eval/suite.py first)\n" % args.results)
        return 2
    docs = Path(args.docs)
    images_dir = docs / "detection"
    images_dir.mkdir(parents=True, exist_ok=True)
    images = {}

    def image(key):
        images[key] = "detection/%s.png" % key
        return images_dir / ("%s.png" % key)

    sweep_figure(data, "level", "level per tone (dBFS)", image("level"), valid=(-40, -3))
    sweep_figure(data, "snr", "SNR (dB)", image("snr"), valid=(15, 30))
    sweep_figure(data, "twist", "twist (dB, column minus row)", image("twist"), valid=(-8, 4))
    sweep_figure(data, "offset", "frequency offset (%)", image("offset"), accepted=True, valid=(-1.5, 1.5),
                 reject=((-5, -3.5), (3.5, 5)))
    sweep_figure(data, "tone", "tone duration (ms)", image("tone"), accepted=True, valid=(40, 60),
                 reject=((10, 20),))
    sweep_figure(data, "pause", "pause duration (ms)", image("pause"), valid=(40, 60))
    rate_figure(data, image("rate"))
    blocks_figure(data, image("blocks"))
    false_figure(data, image("false"))
    timing_figure(data, image("timing"))
    if any(f["kind"] == "phone" for f in data.manifest["files"]):
        for _, group, _ in REAL_SECTIONS:
            if real_conditions(data, group):
                real_figure(data, group, image("real-" + group))
        real_false_figure(data, image("real-false"))
    write_markdown(data, docs / "detection.md", images)
    sys.stderr.write("report: wrote %s and %d plots\n" % (docs / "detection.md", len(images)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
