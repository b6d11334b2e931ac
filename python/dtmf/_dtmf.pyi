# Types of the extension module dtmf._dtmf, for type checkers.
import os
from typing import Any, BinaryIO, Dict, List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

_Path = Union[str, bytes, os.PathLike]
_Source = Union[_Path, bytearray, memoryview, BinaryIO]

class Press:
    """One key press and where it lay in the input."""

    @property
    def key(self) -> str: ...
    @property
    def start(self) -> float: ...
    @property
    def end(self) -> float: ...
    @property
    def row_level_db(self) -> float: ...
    @property
    def column_level_db(self) -> float: ...
    @property
    def confidence(self) -> float: ...
    @property
    def channel(self) -> int: ...
    @property
    def channels(self) -> Tuple[int, ...]: ...
    def _asdict(self) -> Dict[str, Any]: ...
    def to_dict(self) -> Dict[str, Any]: ...

class Detector:
    """Key presses from blocks of 16-bit samples."""

    def __init__(self, rate: int, channels: int = 1, literal: bool = False, quality: Optional[int] = None,
                 threshold: Optional[int] = None, *, max_gain_db: Optional[float] = None,
                 merge_gap_ms: Optional[float] = None, min_duration_ms: Optional[float] = None,
                 max_twist_db: Optional[float] = None, max_offset_percent: Optional[float] = None,
                 min_tone_share: Optional[float] = None, mix_channels: bool = False) -> None: ...
    def push(self, samples: npt.NDArray[Union[np.int16, np.int32, np.uint8, np.float32, np.float64]]) -> List[Press]: ...
    def finish(self) -> List[Press]: ...
    @property
    def rate(self) -> int: ...
    @property
    def channels(self) -> int: ...
    @property
    def literal(self) -> bool: ...
    @property
    def mix_channels(self) -> bool: ...
    @property
    def quality(self) -> int: ...
    @property
    def threshold(self) -> int: ...
    @property
    def clipped_samples(self) -> int: ...
    @property
    def frames_pushed(self) -> int: ...
    @property
    def max_delay(self) -> float: ...

class DecodeResult:
    """The presses decoded from one file."""

    def __init__(self, path: _Path, *, keys: str = "", presses: List[Press] = ..., seconds: float = 0.0,
                 error: str = "") -> None: ...

    @property
    def path(self) -> str: ...
    @property
    def keys(self) -> str: ...
    @property
    def presses(self) -> List[Press]: ...
    @property
    def seconds(self) -> float: ...
    @property
    def error(self) -> str: ...
    def _asdict(self) -> Dict[str, Any]: ...
    def to_dict(self) -> Dict[str, Any]: ...
    def to_pandas(self) -> Any: ...

class TelephoneEvent:
    key: str
    event: int
    start: float
    duration: float
    volume: int
    ended: bool
    end_packets: int
    packets: int
class Disagreement:
    kind: str
    tone_key: str
    event_key: str
    tone_start: float
    event_start: float
class CaptureStream:
    index: int
    source: str
    source_port: int
    destination: str
    destination_port: int
    ssrc: int
    found_by: str
    codec: str
    rate: int
    keys: str
    presses: List[Press]
    telephone_events: List[TelephoneEvent]
    disagreements: List[Disagreement]
    start: float
    end: float
    seconds: float
    packets: int
    lost: int
    duplicates: int
    late: int
    note: str
class CaptureResult:
    streams: List[CaptureStream]
    seconds: float
    link_type: str
    error: str
def decode_capture(path: _Source, *, rtp_ports: Optional[List[str]] = None,
                   rtp_payloads: Optional[List[str]] = None) -> CaptureResult: ...
def decode(path: _Source, *, literal: bool = False, quality: Optional[int] = None, threshold: Optional[int] = None,
           block: Optional[int] = None, channel: Optional[int] = None, max_gain_db: Optional[float] = None,
           merge_gap_ms: Optional[float] = None, min_duration_ms: Optional[float] = None,
           max_twist_db: Optional[float] = None, max_offset_percent: Optional[float] = None,
           min_tone_share: Optional[float] = None, mix_channels: bool = False) -> Union[DecodeResult, CaptureResult]: ...
def generate(keys: str, *, rate: int = 8000, channels: int = 1, tone_ms: float = 100.0, pause_ms: float = 100.0,
             level_dbfs: float = -10.0, twist_db: float = 0.0, offset_percent: float = 0.0,
             snr_db: Optional[float] = None, seed: int = 1) -> npt.NDArray[np.int16]: ...
__version__: str
def read(path: _Source, *, channel: Optional[int] = None) -> Tuple[npt.NDArray[np.int16], int]: ...
