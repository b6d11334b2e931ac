"""Matching reported presses against the truth of a file.

A reported press belongs to the true press it overlaps most, widened by MATCH_SLACK on each side
(reports are allowed to be a little early or late, never to be anywhere). A true press is found
when at least one report of its key belongs to it; every further report of its key is a split;
a report that belongs to no true press, or names another key, is a false key.

Where the truth says which channel (0-based) carries each press and a report says where it was
heard (`channel`, and `channels` when heard on several), a report belongs only to a press on one
of its channels: a key reported on the wrong channel is a false key. Reports without channels
are matched on keys and times alone. False keys are also counted per reported channel.

A file without keys may still play some (`played`: the synthetic music's own valid key pairs,
see played_keys.py). A report that would be false but belongs to such a span, by the same rules
as to a true press, is counted apart: `played` spans, `played_reported` of them reported (further
reports of a span are splits). Every other report stays false.
"""

MATCH_SLACK = 0.030  # s


def overlap(a_start, a_end, b_start, b_end):
    return min(a_end, b_end) - max(a_start, b_start)


def align(truth, reported):
    """For reports without times: the pairs (truth index, report index) of a least-cost alignment
    of the two key sequences (a miss or an extra report costs 1, a wrong key 2)."""
    n, m = len(truth), len(reported)
    cost = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        cost[i][0] = i
    for j in range(m + 1):
        cost[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            same = truth[i - 1]["key"] == reported[j - 1]["key"]
            cost[i][j] = min(cost[i - 1][j] + 1, cost[i][j - 1] + 1, cost[i - 1][j - 1] + (0 if same else 2))
    pairs, i, j = [], n, m
    while i > 0 and j > 0:
        same = truth[i - 1]["key"] == reported[j - 1]["key"]
        if same and cost[i][j] == cost[i - 1][j - 1]:
            pairs.append((i - 1, j - 1))
            i, j = i - 1, j - 1
        elif cost[i][j] == cost[i][j - 1] + 1:
            j -= 1
        else:
            i -= 1
    return pairs[::-1]


def match_sequence(truth, reported):
    """Found, split and false keys from the key order alone: a report left over beside a found
    press of its key is a split, any other one a false key. No timing errors."""
    pairs = align(truth, reported)
    owner = {j: i for i, j in pairs}
    found = len(pairs)
    split = 0
    false_events = []
    for j, event in enumerate(reported):
        if j in owner:
            continue
        neighbours = [owner.get(k) for k in (j - 1, j + 1) if owner.get(k) is not None]
        if any(truth[i]["key"] == event["key"] for i in neighbours):
            split += 1
        else:
            false_events.append(event)
    return found, split, false_events


def played_without_times(played, false_events):
    """(spans reported, reports left false) when reports carry no times: each played span takes
    at most one false report of its key (on its channel, when the report names one), whichever
    it is. Without times a report elsewhere in the
    file may be taken for a span, so this can only err towards fewer false keys by one report per
    span; the count of spans it took is shown beside the false keys."""
    left = list(false_events)
    reported = 0
    for span in played:
        for k, event in enumerate(left):
            if event["key"] == span["key"] and same_channel(span, event):
                del left[k]
                reported += 1
                break
    return reported, left


def belongs_to(event, presses):
    """The index of the press a timed report overlaps most (on one of its channels), or None."""
    best, best_overlap = None, 0.0
    for i, press in enumerate(presses):
        if not same_channel(press, event):
            continue
        o = overlap(event["start"], event["end"], press["start"] - MATCH_SLACK, press["end"] + MATCH_SLACK)
        if o > best_overlap:
            best, best_overlap = i, o
    return best


def played_with_times(played, false_events):
    """(spans reported, further reports of them, reports left false)."""
    owners = [0] * len(played)
    left = []
    for event in false_events:
        best = belongs_to(event, played)
        if best is None or played[best]["key"] != event["key"]:
            left.append(event)
        else:
            owners[best] += 1
    return sum(1 for o in owners if o), sum(o - 1 for o in owners if o), left


def heard_on(event):
    """The channels a report names, or None when it names none."""
    if event.get("channels"):
        return set(event["channels"])
    if event.get("channel") is not None:
        return {event["channel"]}
    return None


def same_channel(press, event):
    if press.get("channel") is None:
        return True
    channels = heard_on(event)
    return channels is None or press["channel"] in channels


def false_by_channel(events):
    """{channel: count} of the given false reports, by the channel each names (its loudest); None
    when any of them names no channel."""
    out = {}
    for event in events:
        if event.get("channel") is None:
            return None
        out[str(event["channel"])] = out.get(str(event["channel"]), 0) + 1
    return out


def match(truth, reported, stimuli=None, played=()):
    """Per-file counts and timing errors (seconds, reported minus true). `stimuli` are all the
    presses played, true or not: `accepted` counts those reported as their key, which for a
    reject condition is how often the detector took it for a key. `played` are spans of a file's
    own valid keys that are not presses (see the module's text)."""
    if any(e["start"] is None for e in reported):
        found, split, false_events = match_sequence(truth, reported)
        played_reported, false_events = played_without_times(played, false_events)
        accepted = found if stimuli is None or stimuli is truth else (
            match_sequence(stimuli, reported)[0] if stimuli else 0)
        return {"stimuli": len(stimuli) if stimuli is not None else len(truth), "accepted": accepted,
                "presses": len(truth), "found": found, "split": split, "false": len(false_events),
                "false_channels": None if false_events else {},
                "played": len(played), "played_reported": played_reported,
                "reported": len(reported), "start_errors": [], "end_errors": []}
    owners = [[] for _ in truth]
    false_events = []
    for event in reported:
        best = belongs_to(event, truth)
        if best is None or truth[best]["key"] != event["key"]:
            false_events.append(event)
        else:
            owners[best].append(event)
    played_reported, played_split, false_events = played_with_times(played, false_events)
    false_keys = len(false_events)
    found = sum(1 for o in owners if o)
    split = sum(len(o) - 1 for o in owners if o) + played_split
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
        "false_channels": false_by_channel(false_events),
        "played": len(played),
        "played_reported": played_reported,
        "reported": len(reported),
        "start_errors": start_errors,
        "end_errors": end_errors,
    }


def total(results):
    """Sums counts and pools timing errors over several per-file results."""
    counts = ("stimuli", "accepted", "presses", "found", "split", "false", "reported")
    played = ("played", "played_reported")  # absent from results scored before they were counted
    out = dict({k: 0 for k in counts + played}, start_errors=[], end_errors=[], seconds=0.0)
    for r in results:
        for k in counts:
            out[k] += r[k]
        for k in played:
            out[k] += r.get(k, 0)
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
        "played": t["played"],
        "played_reported": t["played_reported"],
        "reported": t["reported"],
        "false_per_hour": t["false"] * 3600.0 / t["seconds"] if t["seconds"] else float("nan"),
        "hours": t["seconds"] / 3600.0,
        "start_mean_ms": 1000.0 * mean(t["start_errors"]),
        "start_abs_ms": 1000.0 * mean([abs(e) for e in t["start_errors"]]),
        "end_mean_ms": 1000.0 * mean(t["end_errors"]),
        "end_abs_ms": 1000.0 * mean([abs(e) for e in t["end_errors"]]),
    }
