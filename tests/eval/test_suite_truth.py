"""The evaluation suite's own ground: the truth it writes matches the signal it writes, and the
scorer counts found, split and false keys as documented."""

import math
import os
import shutil
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "eval"))

import conditions  # noqa: E402
import corpus  # noqa: E402
import played_keys  # noqa: E402
import roundtrips  # noqa: E402
import score  # noqa: E402
import targets  # noqa: E402
from signals import BAND_HIGH_HZ, BAND_LOW_HZ, Timeline, band_noise, key_frequencies  # noqa: E402


def press(key, start, end):
    return {"key": key, "start": start, "end": end}


TRUTH = [press("1", 1.000, 1.080), press("2", 1.200, 1.280)]

MATCH_CASES = [
    # (what, reported, found, split, false)
    ("exact", [press("1", 1.000, 1.080), press("2", 1.200, 1.280)], 2, 0, 0),
    ("late and early within the slack", [press("1", 1.075, 1.100), press("2", 1.175, 1.205)], 2, 0, 0),
    ("beyond the slack", [press("1", 1.115, 1.150)], 0, 0, 1),
    ("split in two", [press("1", 1.000, 1.030), press("1", 1.040, 1.080)], 1, 1, 0),
    ("wrong key on a press", [press("3", 1.000, 1.080)], 0, 0, 1),
    ("spanning both: the press it overlaps most", [press("2", 1.050, 1.280)], 1, 0, 0),
    ("nothing reported", [], 0, 0, 0),
]


@pytest.mark.parametrize("what,reported,found,split,false", MATCH_CASES, ids=[c[0] for c in MATCH_CASES])
def test_match_counts(what, reported, found, split, false):
    result = score.match(TRUTH, reported)
    assert (result["found"], result["split"], result["false"]) == (found, split, false)


def untimed(keys):
    return [{"key": k, "start": None, "end": None} for k in keys]


SEQUENCE_CASES = [
    # (what, truth keys, reported keys, found, split, false)
    ("all in order", "1223", "1223", 4, 0, 0),
    ("a repeat merged", "1223", "123", 3, 0, 0),
    ("a press reported twice", "123", "1223", 3, 1, 0),
    ("a key of its own", "123", "1293", 3, 0, 1),
    ("a wrong key", "123", "173", 2, 0, 1),
]


@pytest.mark.parametrize("what,truth,reported,found,split,false", SEQUENCE_CASES, ids=[c[0] for c in SEQUENCE_CASES])
def test_reports_without_times_are_matched_by_key_order(what, truth, reported, found, split, false):
    result = score.match([press(k, i, i + 0.1) for i, k in enumerate(truth)], untimed(reported))
    assert (result["found"], result["split"], result["false"]) == (found, split, false)
    assert result["start_errors"] == []


def test_timing_errors_come_from_the_first_start_and_last_end_of_a_press():
    result = score.match(TRUTH[:1], [press("1", 1.004, 1.030), press("1", 1.040, 1.083)])
    assert result["start_errors"] == pytest.approx([0.004])
    assert result["end_errors"] == pytest.approx([0.003])


def test_a_reject_condition_counts_every_report_false_and_what_it_accepted():
    played = [press("5", 1.0, 1.08), press("6", 1.2, 1.28)]
    result = score.match([], [press("5", 1.0, 1.08), press("9", 2.0, 2.05)], played)
    assert (result["false"], result["accepted"], result["stimuli"]) == (2, 1, 2)


def spectrum_level_db(signal, rate, freq):
    """Peak level in dBFS of the sine at exactly `freq` (the signal's transform at that frequency;
    over half a second the other tone leaks in far below the tolerance)."""
    n = np.arange(len(signal))
    amplitude = 2.0 * abs(np.sum(signal * np.exp(-2j * np.pi * freq * n / rate))) / len(signal)
    return 20.0 * math.log10(amplitude)


@pytest.mark.parametrize("rate", [8000, 44100])
def test_a_press_lies_exactly_where_its_truth_says_with_its_levels_and_twist(rate):
    line = Timeline(rate, 0.0, np.random.RandomState(1))
    line.add_press("6", 0.1, 0.5, level=-20.0, twist=-6.0)
    line.pad_to(0.7)
    truth = line.presses[0]
    first, end = int(round(truth["start"] * rate)), int(round(truth["end"] * rate))
    assert truth["key"] == "6" and truth["end"] - truth["start"] == pytest.approx(0.5, abs=1.0 / rate)
    assert not line.signal[:first].any() and not line.signal[end:].any()
    assert line.signal[first:end].std() > 0.01
    row, column = key_frequencies("6")
    tone = line.signal[first:end]
    assert spectrum_level_db(tone, rate, row) == pytest.approx(-20.0, abs=0.5)
    assert spectrum_level_db(tone, rate, column) == pytest.approx(-26.0, abs=0.5)


def test_noise_has_its_power_inside_the_telephone_band_only():
    rate, count = 8000, 80000
    noise = band_noise(count, rate, 1e-3, np.random.RandomState(2))
    assert np.mean(noise ** 2) == pytest.approx(1e-3, rel=1e-6)
    power = np.abs(np.fft.rfft(noise)) ** 2
    freqs = np.fft.rfftfreq(count, 1.0 / rate)
    outside = power[(freqs < BAND_LOW_HZ) | (freqs > BAND_HIGH_HZ)].sum()
    assert outside < 1e-9 * power.sum()


def test_an_offset_condition_moves_both_tones_by_its_share():
    condition = next(c for c in conditions.receiver_conditions(8000, 1, 4) if c.name == "8km-offset-3")
    pcm, _, stimuli, _ = condition.render()
    first = stimuli[0]
    tone = pcm[int(first["start"] * 8000):int(first["end"] * 8000), 0] / 32767.0
    row, column = key_frequencies(first["key"])
    spectrum = np.abs(np.fft.rfft(tone, 8000 * 4))
    freqs = np.fft.rfftfreq(8000 * 4, 1.0 / 8000)
    low = freqs[np.argmax(np.where(freqs < 1100, spectrum, 0))]
    high = freqs[np.argmax(np.where(freqs > 1100, spectrum, 0))]
    assert low == pytest.approx(row * 1.03, abs=3.0) and high == pytest.approx(column * 1.03, abs=3.0)


def test_reject_conditions_hold_no_true_press_but_record_what_they_played():
    for condition in conditions.ci_conditions():
        pcm, presses, stimuli, seconds = condition.render()
        assert len(pcm) == pytest.approx(seconds * condition.rate, abs=1)
        if condition.expect == "reject":
            assert presses == [] and stimuli
        else:
            assert presses == stimuli and presses


def summary_with(**changes):
    base = {"presses": 1000, "found": 1000, "found_rate": 1.0, "split": 0, "false": 0, "start_abs_ms": 2.0,
            "end_abs_ms": 2.0, "hours": 0.0}
    valid = dict(base, **changes)
    return {"valid keys, all conditions and modes": valid,
            "rejects: all": dict(base, presses=0, false=changes.get("reject_false", 0)),
            "speech": dict(base, presses=0, hours=changes.get("speech_hours", 0.0),
                           false=changes.get("speech_false", 0)),
            "music": dict(base, presses=0, hours=changes.get("music_hours", 0.0),
                          false=changes.get("music_false", 0))}


FAILURE_CASES = [
    ("all met", {}, 0),
    ("found 99.4 %", {"found_rate": 0.994}, 1),
    ("found 99.5 %", {"found_rate": 0.995}, 0),
    ("one split", {"split": 1}, 1),
    ("starts 5.1 ms off on average", {"start_abs_ms": 5.1}, 1),
    ("ends 5.1 ms off on average", {"end_abs_ms": 5.1}, 1),
    ("ends 5.0 ms off on average", {"end_abs_ms": 5.0}, 0),
    ("a key on a reject", {"reject_false": 1}, 1),
    ("2 keys in an hour of speech", {"speech_hours": 1.0, "speech_false": 2}, 0),
    ("1 key in 2 min of speech (budget rounds up to 1)", {"speech_hours": 2.0 / 60, "speech_false": 1}, 0),
    ("2 keys in 2 min of speech", {"speech_hours": 2.0 / 60, "speech_false": 2}, 1),
    ("1 key in 18 min of music (budget rounds up to 1)", {"music_hours": 0.3, "music_false": 1}, 0),
    ("2 keys in 18 min of music", {"music_hours": 0.3, "music_false": 2}, 1),
]


@pytest.mark.parametrize("what,changes,count", FAILURE_CASES, ids=[c[0] for c in FAILURE_CASES])
def test_target_failures(what, changes, count):
    assert len(targets.failures(summary_with(**changes))) == count


def on(key, start, end, channel=None, channels=None):
    event = press(key, start, end)
    if channel is not None:
        event["channel"] = channel
    if channels is not None:
        event["channels"] = channels
    return event


CALL_TRUTH = [dict(press("1", 1.000, 1.080), channel=1), dict(press("2", 1.200, 1.280), channel=1)]

CHANNEL_CASES = [
    # (what, reported, found, false, false keys by channel or None)
    ("on the true channel", [on("1", 1.0, 1.08, 1), on("2", 1.2, 1.28, 1)], 2, 0, {}),
    ("on the talker's side", [on("1", 1.0, 1.08, 0)], 0, 1, {"0": 1}),
    ("heard on both, loudest on the wrong one", [on("1", 1.0, 1.08, 0, [0, 1])], 1, 0, {}),
    ("no channel named: keys and times alone", [press("1", 1.0, 1.08)], 1, 0, {}),
    ("a false key without a channel", [press("5", 1.0, 1.08)], 0, 1, None),
]


@pytest.mark.parametrize("what,reported,found,false,by_channel", CHANNEL_CASES, ids=[c[0] for c in CHANNEL_CASES])
def test_a_report_belongs_only_to_a_press_on_one_of_its_channels(what, reported, found, false, by_channel):
    result = score.match(CALL_TRUTH, reported)
    assert (result["found"], result["false"], result["false_channels"]) == (found, false, by_channel)


def test_keys_on_the_talkers_side_of_a_call_are_counted_and_fail_the_check():
    manifest = {"files": [{"name": "call", "kind": "phone", "group": "call", "channels": 2, "expect": "valid",
                           "rate": 8000, "presses": CALL_TRUTH}]}
    reported = [on("1", 1.0, 1.08, 1), on("2", 1.2, 1.28, 1), on("7", 3.0, 3.05, 0)]
    result = dict(score.match(CALL_TRUTH, reported), name="call", mode="file", seconds=4.0)
    summary = targets.summarise(manifest, [result])
    assert summary["_quiet_channel"] == 1
    assert any("talker's side" in failure for failure in targets.failures(summary))
    peer = dict(score.match(CALL_TRUTH, [press("7", 3.0, 3.05)]), name="call", mode="file", seconds=4.0)
    assert targets.summarise(manifest, [peer])["_quiet_channel"] is None


@pytest.mark.skipif(not shutil.which("sox"), reason="sox is not installed")
def test_a_codec_round_trip_keeps_the_presses_where_the_truth_says():
    line = Timeline(8000, 0.0, np.random.RandomState(3))
    line.add_press("5", 0.2, 0.1)
    line.pad_to(0.5)
    frames = line.signal[:, None]
    for codec in ("g711u", "gsm"):
        decoded, _ = roundtrips.round_trip(codec, frames, 8000, None)
        assert decoded.shape == frames.shape
        assert np.corrcoef(decoded[:, 0], frames[:, 0])[0, 1] > 0.9


def test_the_music_plays_valid_keys_of_its_own_only_where_its_duets_hold_a_key_pair():
    expected = {
        "music-duet-0": [{"key": "0", "start": 9.8, "end": 10.0, "channel": 0}],
        "music-bells-1": [{"key": "0", "start": 28.4, "end": 29.2, "channel": 1},
                          {"key": "3", "start": 31.6, "end": 32.0, "channel": 1}],
    }
    assert {item.name: item.played for item in corpus.music_items() if item.played} == expected
    assert {item.name: item.played for item in corpus.music_items(quick=True) if item.played} == {
        "music-duet-0": expected["music-duet-0"]}


CHAIN_CASES = [
    # (what, sox chain, key or None)
    ("the duet's triangle and sine on a key pair", ["synth", "0.200", "triangle", "1318.51", "sine", "932.33",
                                                   "remix", "-"], "0"),
    ("a tone 2 % off", ["synth", "0.200", "triangle", "1318.51", "sine", "922.18", "remix", "-"], None),
    ("the square wave's 3rd harmonic in the band at -9.5 dB", ["synth", "0.200", "square", "698.46", "sine",
                                                               "1479.98", "remix", "-"], None),
    ("the organ's partial at twice its note", ["synth", "0.400", "sine", "698.46", "sine", "1318.51", "sine",
                                               "1396.92", "remix", "-", "tremolo", "5", "30"], None),
    ("a bell's fade", ["synth", "0.300", "sine", "698.46", "sine", "1318.51", "remix", "-", "fade", "q", "0.005",
                       "0.300", "0.270"], None),
    ("a sweep", ["synth", "0.500", "sine", "690.0-700.0", "sine", "1318.51", "remix", "-"], None),
    ("three tones of a row and a column", ["synth", "0.200", "sine", "698.46", "sine", "770.00", "sine", "1318.51",
                                           "remix", "-"], None),
]


@pytest.mark.parametrize("what,chain,key", CHAIN_CASES, ids=[c[0] for c in CHAIN_CASES])
def test_a_chain_plays_a_key_only_as_a_clean_steady_pair(what, chain, key):
    assert [s["key"] for s in played_keys.played_keys([chain], 0)] == ([key] if key else [])


PARTIAL_CASES = [
    # (what, {Hz: amplitude}, key or None)
    ("a third partial at -20 dB", {941.0: 1.0, 1336.0: 1.0, 2000.0: 0.1}, "0"),
    ("a third partial at -6 dB", {941.0: 1.0, 1336.0: 1.0, 2000.0: 0.5}, None),
    ("twist +3.9 dB", {941.0: 1.0, 1336.0: 10 ** 0.195}, "0"),
    ("twist +5 dB", {941.0: 1.0, 1336.0: 10 ** 0.25}, None),
    ("twist -9 dB", {941.0: 1.0, 1336.0: 10 ** -0.45}, None),
]


@pytest.mark.parametrize("what,parts,key", PARTIAL_CASES, ids=[c[0] for c in PARTIAL_CASES])
def test_other_partials_and_twist_decide_a_key(what, parts, key):
    assert played_keys.chain_key(parts) == key


def test_a_key_held_across_chains_is_one_span_and_a_short_one_none():
    pair = ["triangle", "1318.51", "sine", "932.33", "remix", "-"]
    chains = [["synth", "0.100"] + pair, ["synth", "0.150"] + pair, ["synth", "0.200", "sine", "440.00"],
              ["synth", "0.030"] + pair]
    assert played_keys.played_keys(chains, 1) == [{"key": "0", "start": 0.0, "end": 0.25, "channel": 1}]


@pytest.mark.skipif(not shutil.which("sox"), reason="sox is not installed")
def test_a_played_key_sounds_where_and_as_its_span_says():
    rate, samples = corpus.sox_synth("duet", "music-duet-0", 60.0, 44100)
    span = samples[int(9.8 * rate) + 441:int(10.0 * rate) - 441]
    before = samples[int(9.8 * rate) - 2205:int(9.8 * rate) - 441]
    spectrum = np.abs(np.fft.rfft(span * np.hanning(len(span))))
    freqs = np.fft.rfftfreq(len(span), 1.0 / rate)

    def level(f):
        return 20.0 * math.log10(spectrum[np.abs(freqs - f) < 15].max())
    row, column = level(932.33), level(1318.51)
    assert column - row == pytest.approx(20.0 * math.log10(8.0 / math.pi ** 2), abs=0.5)
    band = (freqs >= 300) & (freqs <= 3400) & (np.abs(freqs - 932.33) > 40) & (np.abs(freqs - 1318.51) > 40)
    assert 20.0 * math.log10(spectrum[band].max()) < column - 15.0
    assert spectrum_level_db(before, rate, 932.33) < spectrum_level_db(span, rate, 932.33) - 20.0


MUSIC_SPANS = [dict(press("0", 9.8, 10.0), channel=1)]

PLAYED_CASES = [
    # (what, reported, played reported, split, false)
    ("the span's key on its channel", [on("0", 9.79, 10.02, 1)], 1, 0, 0),
    ("reported twice", [on("0", 9.8, 9.85, 1), on("0", 9.9, 10.0, 1)], 1, 1, 0),
    ("another key on the span", [on("5", 9.8, 10.0, 1)], 0, 0, 1),
    ("on the other channel", [on("0", 9.8, 10.0, 0)], 0, 0, 1),
    ("elsewhere in the file", [on("0", 12.0, 12.2, 1)], 0, 0, 1),
    ("without times: one report per span", untimed("00"), 1, 0, 1),
    ("without times, another key", untimed("5"), 0, 0, 1),
]


@pytest.mark.parametrize("what,reported,played_reported,split,false", PLAYED_CASES, ids=[c[0] for c in PLAYED_CASES])
def test_a_report_of_the_musics_own_key_is_counted_apart_and_nothing_else(what, reported, played_reported, split,
                                                                          false):
    result = score.match([], reported, [], MUSIC_SPANS)
    assert (result["played"], result["played_reported"], result["split"], result["false"]) == (
        1, played_reported, split, false)
