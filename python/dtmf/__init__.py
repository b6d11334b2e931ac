"""DTMF (touch-tone) key detection for 16-bit audio.

- ``Detector``: push blocks of samples (NumPy int16), receive the key presses they complete.
- ``decode(path)``: the presses of an audio file, exactly as ``dtmf2 decode`` reports them.
- ``generate(keys)``: keys synthesised as tones, as ``dtmf2 generate`` writes them.
- ``python3 -m dtmf.batch``: many files decoded on a Dask cluster (see ``dtmf.batch``).
"""

from ._dtmf import DecodeResult, Detector, Press, __version__, decode, generate

__all__ = ["DecodeResult", "Detector", "Press", "__version__", "decode", "generate"]
