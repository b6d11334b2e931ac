"""DTMF (touch-tone) key detection for NumPy audio and audio files.

- ``Detector``: push blocks of samples (NumPy int16, int32, uint8, float32/float64), receive the
  key presses they complete.
- ``decode(path)``: the presses of an audio file (or its contents), exactly as ``dtmf2 decode``
  reports them.
- ``generate(keys)``: keys synthesised as tones, as ``dtmf2 generate`` writes them.
- ``decode_capture(path)``: the RTP streams of a pcap or pcapng capture, each with its keys,
  telephone events and their disagreements (``decode`` on a capture gives the same).
- ``read(path)``: the samples of an audio file as ``dtmf2 decode`` reads them.
- ``plot(path)``: a matplotlib figure of a recording with its keys; ``python3 -m dtmf.plot``.
- ``python3 -m dtmf.batch``: many files decoded on a Dask cluster (see ``dtmf.batch``).
"""

import functools

from . import _dtmf
from ._dtmf import (CaptureResult, CaptureStream, DecodeResult, Detector, Disagreement, Press, TelephoneEvent,
                    __version__)
# A function, though `python3 -m dtmf.plot` runs the module of that name: matplotlib is imported
# only when a figure is drawn.
from ._plotting import plot


def _module_function(native):
    """`native` as a function of this package: pickled by reference (dask ships it to workers,
    which a function of the extension module cannot be), with its signature and documentation."""

    @functools.wraps(native)
    def function(*args, **kwargs):
        return native(*args, **kwargs)

    function.__module__ = __name__
    function.__qualname__ = function.__name__ = native.__name__
    return function


decode = _module_function(_dtmf.decode)
decode_capture = _module_function(_dtmf.decode_capture)
generate = _module_function(_dtmf.generate)
read = _module_function(_dtmf.read)

__all__ = ["CaptureResult", "CaptureStream", "DecodeResult", "Detector", "Disagreement", "Press", "TelephoneEvent",
           "__version__", "decode", "decode_capture", "generate", "plot", "read"]
