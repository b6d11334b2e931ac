"""Matching reported presses against the truth of a file.

A reported press belongs to the true press it overlaps most, widened by MATCH_SLACK on each side
(reports are allowed to be a little early or late, never to be anywhere). A true press is found
when at least one report of its key belongs to it; every further report of its key is a split;
a report that belongs to no true press, or names another key, is a false key.
"""

MATCH_SLACK = 0.030  # s


def overlap(a_start, a_end, b_start, b_end):
    return min(a_end, b_end) - max(a_start, b_start)


def match(truth, reported, stimuli=None):
    """Per-file counts and timing errors (seconds, reported minus true). `stimuli` are all the
    presses played, true or not: `accepted` counts those reported as their key, which for a
    reject condition is how often the detector took it for a key."""
    owners = [[] for _ in truth]
    false_keys = 0
    for event in reported:
        best, best_overlap = None, 0.0
        for i, press in enumerate(truth):
            o = overlap(event["start"], event["end"], press["start"] - MATCH_SLACK, press["end"] + MATCH_SLACK)
            if o > best_overlap:
                best, best_overlap = i, o
        if best is None or truth[best]["key"] != event["key"]:
            false_keys += 1
        else:
            owners[best].append(event)
    found = sum(1 for o in owners if o)
    split = sum(len(o) - 1 for o in owners if o)
    start_errors = [min(e["start"] for e in o) - p["start"] for p, o in zip(truth, owners) if o]
    end_errors = [max(e["end"] for e in o) - p["end"] for p, o in zip(truth, owners) if o]
    if stimuli is None or stimuli is truth:
        accepted = found
    else:
        accepted = match(stimuli, reported)["found"] if stimuli else 0
    return {
        "stimuli": len(stimuli) if stimuli is not None else len(truth),
        "accepted": accepted,
        "presses": len(truth),
        "found": found,
        "split": split,
        "false": false_keys,
        "reported": len(reported),
        "start_errors": start_errors,
        "end_errors": end_errors,
    }


def total(results):
    """Sums counts and pools timing errors over several per-file results."""
    counts = ("stimuli", "accepted", "presses", "found", "split", "false", "reported")
    out = dict({k: 0 for k in counts}, start_errors=[], end_errors=[], seconds=0.0)
    for r in results:
        for k in counts:
            out[k] += r[k]
        out["start_errors"].extend(r["start_errors"])
        out["end_errors"].extend(r["end_errors"])
        out["seconds"] += r.get("seconds", 0.0)
    return out


def mean(values):
    return sum(values) / len(values) if values else float("nan")


def describe(t):
    """The figures of a total: found rate, splits, false keys, timing in ms."""
    return {
        "presses": t["presses"],
        "found": t["found"],
        "stimuli": t["stimuli"],
        "accepted": t["accepted"],
        "accepted_rate": t["accepted"] / t["stimuli"] if t["stimuli"] else float("nan"),
        "found_rate": t["found"] / t["presses"] if t["presses"] else float("nan"),
        "split": t["split"],
        "false": t["false"],
        "reported": t["reported"],
        "false_per_hour": t["false"] * 3600.0 / t["seconds"] if t["seconds"] else float("nan"),
        "hours": t["seconds"] / 3600.0,
        "start_mean_ms": 1000.0 * mean(t["start_errors"]),
        "start_abs_ms": 1000.0 * mean([abs(e) for e in t["start_errors"]]),
        "end_mean_ms": 1000.0 * mean(t["end_errors"]),
        "end_abs_ms": 1000.0 * mean([abs(e) for e in t["end_errors"]]),
    }
