"""The progress bar on a terminal and the closing summary."""

import sys
import time
from typing import IO, Optional

SECONDS_PER_HOUR = 3600.0
BAR_WIDTH = 24
REDRAW_INTERVAL = 0.2  # seconds


def _clock(seconds: float) -> str:
    seconds = int(seconds + 0.5)
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


class Progress:
    """Files and audio hours done, and the rate; drawn in place on `stream` when `draw` is set."""

    def __init__(self, total_files: int, stream: IO[str] = sys.stderr, draw: Optional[bool] = None):
        self.total_files = total_files
        self.files = 0
        self.failed = 0
        self.presses = 0
        self.audio_seconds = 0.0
        self.started = time.monotonic()
        self._stream = stream
        self._draw = stream.isatty() if draw is None else draw
        self._drawn_at = 0.0

    def add(self, ok: bool, audio_seconds: float, presses: int) -> None:
        self.files += 1
        self.failed += 0 if ok else 1
        self.presses += presses
        self.audio_seconds += audio_seconds
        now = time.monotonic()
        if self._draw and (now - self._drawn_at >= REDRAW_INTERVAL or self.files == self.total_files):
            self._drawn_at = now
            self._stream.write("\r" + self.line(now) + "\x1b[K")
            self._stream.flush()

    def line(self, now: float) -> str:
        wall = max(now - self.started, 1e-9)
        share = self.files / self.total_files if self.total_files else 1.0
        filled = int(share * BAR_WIDTH)
        eta = (wall / self.files * (self.total_files - self.files)) if self.files else 0.0
        return "[%s%s] %d/%d files, %.2f h audio, %.0fx real time, %.1f files/s, %s left" % (
            "#" * filled, "." * (BAR_WIDTH - filled), self.files, self.total_files,
            self.audio_seconds / SECONDS_PER_HOUR, self.audio_seconds / wall, self.files / wall, _clock(eta))

    def finish(self) -> None:
        if self._draw:
            self._stream.write("\r\x1b[K")
            self._stream.flush()

    def wall_seconds(self) -> float:
        return time.monotonic() - self.started
