"""dtmf.generate: the samples of the file dtmf2 generate writes, and its errors."""

import numpy as np
import pytest

import dtmf
from conftest import read_wav, run_tool


@pytest.mark.parametrize("keys, options, flags", [
    ("0123456789*#ABCD", {}, []),
    ("159", {"rate": 11025, "channels": 2}, ["--rate", "11025", "--channels", "2"]),
    ("77", {"snr_db": 10.0, "seed": 9}, ["--snr", "10", "--seed", "9"]),
    # Loud enough to clip, so that the conversion's clipping is compared too.
    ("0#", {"level_dbfs": -1.0, "twist_db": 4.0, "snr_db": 0.0}, ["--level", "-1", "--twist", "4", "--snr", "0"]),
    ("a", {"tone_ms": 40.0, "pause_ms": 30.0, "offset_percent": -2.5},
     ["--tone", "40", "--pause", "30", "--offset", "-2.5"]),
])
def test_gives_the_samples_of_the_tool(dtmf2, tmp_path, keys, options, flags):
    path = tmp_path / "keys.wav"
    run_tool(dtmf2, "generate", keys, *flags, "-o", str(path))
    samples = dtmf.generate(keys, **options)
    assert samples.dtype == np.int16
    np.testing.assert_array_equal(samples, read_wav(path))


@pytest.mark.parametrize("keys, options, message", [
    ("", {}, "keys must not be empty"),
    ("12x", {}, "'x' in keys is not a key"),
    ("1", {"rate": 3000}, "cannot carry the 1633 Hz column tone"),
    ("1", {"rate": 0}, "rate must be from 1000 to 768000, not 0"),
    ("1", {"rate": 1000000}, "rate must be from 1000 to 768000, not 1000000"),
    ("1", {"channels": 9}, "channels must be from 1 to 8"),
    ("1", {"tone_ms": -1.0}, "tone_ms must be from"),
    ("1", {"level_dbfs": 0.5}, "level_dbfs must be from"),
    ("1", {"twist_db": 41.0}, "twist_db must be from"),
    ("1", {"offset_percent": float("nan")}, "offset_percent must be from"),
    ("1", {"snr_db": 200.0}, "snr_db must be from"),
])
def test_bad_settings_raise_value_error(keys, options, message):
    with pytest.raises(ValueError, match=message):
        dtmf.generate(keys, **options)
