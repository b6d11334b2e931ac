"""dtmf.Detector: presses from pushed NumPy blocks, and every way a push can be refused."""

import pickle

import numpy as np
import pytest

import dtmf
from conftest import rounded, ticks_during, tool_json, write_wav, write_wav_as

KEYS = "0123456789*#ABCD"


def detect(detector, samples, block):
    presses = []
    for at in range(0, len(samples), block):
        presses += detector.push(samples[at:at + block])
    return presses + detector.finish()


# The component finds almost nothing in 20 ms blocks at 8000 Hz; the literal mode must not do better.
@pytest.mark.parametrize("rate, channels, block, found", [
    (8000, 1, 160, 1),     # 20 ms
    (8000, 1, 800, 14),    # 100 ms, the live default
    (8000, 1, 80000, 16),  # longer than the recording: one block
    (44100, 2, 8820, 16),  # 100 ms of CD-rate stereo
    (44100, 2, 4411, 16),  # blocks that end inside a frame
])
def test_literal_mode_reports_what_the_component_does(dtmf2, tmp_path, rate, channels, block, found):
    samples = dtmf.generate(KEYS, rate=rate, channels=channels, snr_db=15, tone_ms=70, pause_ms=60)
    path = str(tmp_path / "keys.wav")
    write_wav(path, samples, rate)
    keys, _, expected = tool_json(dtmf2, "--literal", "--block", str(block), path)[path]
    detector = dtmf.Detector(rate, channels, literal=True)
    presses = detect(detector, samples.reshape(-1), block)
    assert rounded(presses) == expected and len(expected) >= found
    assert all((p.row_level_db, p.column_level_db, p.confidence) == (0.0, 0.0, 0.0) for p in presses)
    assert detector.frames_pushed == len(samples)
    assert (detector.quality, detector.threshold, detector.literal) == (1, 24, True)


@pytest.mark.parametrize("rate, channels, block", [
    (8000, 1, 160),
    (8000, 1, 800),
    (44100, 2, 4411),
])
def test_verified_mode_reports_what_dtmf2_does_with_its_measures(dtmf2, tmp_path, rate, channels, block):
    samples = dtmf.generate(KEYS, rate=rate, channels=channels, snr_db=15, tone_ms=70, pause_ms=60, level_dbfs=-30)
    path = str(tmp_path / "keys.wav")
    write_wav(path, samples, rate)
    keys, _, expected = tool_json(dtmf2, "--block", str(block), path)[path]
    detector = dtmf.Detector(rate, channels)
    presses = detect(detector, samples.reshape(-1), block)
    assert rounded(presses) == expected and keys == KEYS
    assert all(-33 < p.row_level_db < -27 and -33 < p.column_level_db < -27 for p in presses)
    assert all(0.9 <= p.confidence <= 1.0 for p in presses)
    assert not detector.literal and detector.max_delay > 0


@pytest.mark.parametrize("settings, message", [
    ({"literal": True, "min_duration_ms": 40.0}, "min_duration_ms tunes the verified detector"),
    ({"max_gain_db": 61.0}, "max_gain_db must be from 0.0 to 60.0"),
    ({"merge_gap_ms": -1.0}, "merge_gap_ms must be from 0.0 to 100.0"),
    ({"min_duration_ms": 1001.0}, "min_duration_ms must be from 0.0 to 1000.0"),
    ({"max_twist_db": float("nan")}, "max_twist_db must be from 0.0 to 40.0"),
    ({"max_offset_percent": 11.0}, "max_offset_percent must be from 0.0 to 10.0"),
    ({"min_tone_share": 1.5}, "min_tone_share must be from 0.0 to 1.0"),
    ({"literal": True, "mix_channels": True}, "mix_channels is the verified detector's"),
])
def test_stage_settings_out_of_range_or_without_stages_raise_value_error(settings, message):
    with pytest.raises(ValueError, match=message):
        dtmf.Detector(8000, **settings)


def test_a_stage_setting_changes_what_is_kept():
    samples = dtmf.generate("159", rate=8000, tone_ms=60)
    assert len(detect(dtmf.Detector(8000), samples, 800)) == 3
    assert detect(dtmf.Detector(8000, min_duration_ms=80.0), samples, 800) == []


@pytest.mark.parametrize("literal", [True, False])
def test_frames_by_channels_equal_interleaved_elements(literal):
    samples = dtmf.generate("159#", rate=16000, channels=2, snr_db=20)
    framed = detect(dtmf.Detector(16000, 2, literal=literal), samples, 1600)
    interleaved = detect(dtmf.Detector(16000, 2, literal=literal), samples.reshape(-1), 3200)
    assert framed == interleaved and "".join(p.key for p in framed) == "159#"


@pytest.mark.parametrize("literal", [True, False])
def test_finds_the_keys_in_100_ms_blocks(literal):
    samples = dtmf.generate(KEYS, rate=8000, snr_db=20)
    presses = detect(dtmf.Detector(8000, literal=literal), samples, 800)
    assert "".join(p.key for p in presses) == KEYS
    assert all(0.0 <= p.start < p.end <= len(samples) / 8000 for p in presses)


def block_of(kind):
    tone = dtmf.generate("5", rate=8000)
    return {
        "float16": tone.astype(np.float16),
        "int8": (tone >> 8).astype(np.int8),
        "int64": tone.astype(np.int64),
        "complex": tone.astype(np.complex64),
        "big-endian float": (tone / 32768).astype(">f4"),
        "big-endian": tone.astype(">i2"),
        "strided": tone[::2],
        "fortran": np.asfortranarray(np.stack([tone, tone], axis=1)),
        "empty": np.zeros(0, np.int16),
        "3-D": tone[:800].reshape(10, 40, 2),
        "columns": np.zeros((100, 3), np.int16),
    }[kind]


@pytest.mark.parametrize("kind, message", [
    ("float16", r"dtype int16 \(as it is\), int32 .*24- and 32-bit PCM.*uint8 \(8-bit PCM, 128 the zero\).*"
                r"float32/float64 \(-1..1, times 32767.*clipped.*not float16"),
    ("int8", "dtype int16 .* not int8"),
    ("int64", "dtype int16 .* not int64"),
    ("complex", "dtype int16 .* not complex64"),
    ("big-endian", "native byte order"),
    ("big-endian float", "native byte order"),
    ("strided", "C-contiguous"),
    ("fortran", "C-contiguous"),
    ("empty", "must not be empty"),
    ("3-D", "1-D .* or 2-D"),
    ("columns", "3 columns for 2 channel"),
])
def test_blocks_it_cannot_read_in_place_raise_value_error(kind, message):
    detector = dtmf.Detector(8000, 2)
    with pytest.raises(ValueError, match=message):
        detector.push(block_of(kind))
    assert detector.frames_pushed == 0


def test_objects_other_than_arrays_raise_type_error():
    with pytest.raises(TypeError, match="NumPy array of int16 .* not list"):
        dtmf.Detector(8000).push([0, 1, 2])


# Each accepted dtype as soundfile or scipy reads that sample format, and the WAV of that format:
# the detector hears in the array what dtmf2 hears in the file.
_TONES = dtmf.generate("147*", rate=8000, snr_db=25).astype(np.int32)
_SAMPLE_FORMATS = {
    "int16": (_TONES.astype(np.int16), None, _TONES.astype(np.int16)),
    "int32 (24-bit)": ((_TONES * 256 + 77) << 8, "s24", _TONES * 256 + 77),
    "int32 (32-bit)": (_TONES * 65536 + 12345, "s32", _TONES * 65536 + 12345),
    "uint8": ((_TONES >> 8) + 128, "u8", (_TONES >> 8) + 128),
    "float32": ((_TONES / 32768.0).astype(np.float32), "f32", _TONES / 32768.0),
    "float64": (_TONES / 32768.0 + 1e-6, "f64", _TONES / 32768.0 + 1e-6),
}


@pytest.mark.parametrize("name", sorted(_SAMPLE_FORMATS))
def test_each_accepted_dtype_reads_as_the_tool_reads_its_file(dtmf2, tmp_path, name):
    array, file_format, file_samples = _SAMPLE_FORMATS[name]
    array = array.astype({"uint8": np.uint8, "float32": np.float32}.get(name, array.dtype))
    path = str(tmp_path / "keys.wav")
    if file_format is None:
        write_wav(path, file_samples, 8000)
    else:
        write_wav_as(path, file_samples, 8000, file_format)
    _, _, expected = tool_json(dtmf2, "--block", "800", path)[path]
    detector = dtmf.Detector(8000)
    presses = detect(detector, array, 800)
    assert "".join(p.key for p in presses) == "147*"
    assert rounded(presses) == expected
    assert detector.clipped_samples == 0


def test_floats_beyond_full_scale_are_clipped_and_counted():
    tone = dtmf.generate("5", rate=8000, level_dbfs=-3) / 32768.0
    loud = tone * 2.0  # about half the tone's samples beyond -1..1
    detector = dtmf.Detector(8000)
    keys = "".join(p.key for p in detector.push(loud) + detector.finish())
    assert keys == "5"
    assert detector.clipped_samples == int(np.count_nonzero(np.abs(loud) > 1.0)) > 0


def test_nan_is_refused():
    samples = np.zeros(800, np.float32)
    samples[3] = np.nan
    with pytest.raises(ValueError, match="NaN"):
        dtmf.Detector(8000).push(samples)


@pytest.mark.parametrize("settings, message", [
    ({"rate": 999}, "rate must be from 1000 to 768000, not 999"),
    ({"rate": 768001}, "rate must be from 1000 to 768000, not 768001"),
    ({"rate": 8000, "channels": 3}, "channels must be 1 or 2"),
    ({"rate": 8000, "quality": 5}, "quality must be from 1 to 4"),
    ({"rate": 8000, "threshold": 0}, "threshold must be from 1 to 90"),
])
def test_settings_out_of_range_raise_value_error(settings, message):
    with pytest.raises(ValueError, match=message):
        dtmf.Detector(**settings)


def test_a_finished_stream_takes_no_more_samples():
    detector = dtmf.Detector(8000, literal=True)
    assert [p.key for p in detector.push(dtmf.generate("7")) + detector.finish()] == ["7"]
    assert detector.finish() == []
    with pytest.raises(ValueError, match="after finish"):
        detector.push(dtmf.generate("7"))


def test_presses_compare_print_and_pickle():
    press = detect(dtmf.Detector(8000, literal=True), dtmf.generate("#"), 800)[0]
    copy = pickle.loads(pickle.dumps(press))
    assert copy == press and hash(copy) == hash(press)
    assert repr(press).startswith("Press(key='#', start=0.09")
    assert repr(press).endswith(", channel=0, channels=(0,))")


def _stereo(left, right):
    return np.ascontiguousarray(np.stack([left, right], axis=1))


_KEYS_147 = dtmf.generate("147", rate=8000)
_SILENCE = np.zeros_like(_KEYS_147)
_QUIETER = (_KEYS_147 // 2).astype(np.int16)  # 6 dB down


# Channels count from 0, as in the C++ interface. The stereo cases heard channel by channel need
# the detector that hears each channel on its own.
@pytest.mark.parametrize("samples, options, channel, channels", [
    (_KEYS_147, {}, 0, (0,)),
    (_stereo(_SILENCE, _KEYS_147), {"mix_channels": True}, 0, (0,)),
    (_stereo(_SILENCE, _KEYS_147), {}, 1, (1,)),
    (_stereo(_KEYS_147, _SILENCE), {}, 0, (0,)),
    (_stereo(_KEYS_147, _QUIETER), {}, 0, (0, 1)),
    (_stereo(_QUIETER, _KEYS_147), {}, 1, (0, 1)),
], ids=["mono", "right mixed", "right", "left", "both, left louder", "both, right louder"])
def test_presses_name_the_channels_they_were_heard_on(samples, options, channel, channels):
    detector = dtmf.Detector(8000, 1 if samples.ndim == 1 else 2, **options)
    assert detector.mix_channels == options.get("mix_channels", False)
    presses = detect(detector, samples, 800)
    assert [p.key for p in presses] == list("147")
    assert [(p.channel, p.channels) for p in presses] == [(channel, channels)] * 3


def test_other_threads_run_while_a_block_is_analysed():
    samples = dtmf.generate("5" * 400, rate=48000, snr_db=20)
    detector = dtmf.Detector(48000)
    # With the interpreter held for the whole push, the ticker could not have run inside it.
    assert ticks_during(lambda: detector.push(samples)) >= 3
