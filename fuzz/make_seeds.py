#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_recognizer into the folder given (default: corpus/ here).

Each seed is a short script in the byte layout FuzzedDataProvider reads: integers are
taken from the end of the input, most significant byte first, and raw sample bytes from
the front. The operation codes below follow the enumerations of recognizer_session.cpp
and block_source.cpp; when those change, change them here and run this again.
"""
import os
import sys

INT32_MIN = -2**31
INT32_MAX = 2**31 - 1
OPERATIONS = dict(Push=0, SetFormat=1, SetThreshold=2, SetQuality=3, Start=4, Stop=5, PushOversized=6,
                  PushNegativeCount=7)
HOOK_ACTIONS = dict(none=0, stop=1, start=2, restart=3, push=4, threshold=5, quality=6, format=7, throw=8,
                    throwvalue=9, restart_then_push=10, start_then_push=11)
BLOCK_KINDS = dict(tones=0, raw=1, silence=2, extremes=3)
RATES = [1, 2, 7, 100, 1000, 6000, 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000,
         192000, 0, -1, INT32_MAX, INT32_MIN]
CHANNELS = [1, 2, 0, -1, 3, INT32_MAX, INT32_MIN]
MAX_BLOCK_ELEMENTS = 12000
MAX_HOOK_BLOCK_ELEMENTS = 8192
MAX_OVERSIZED_ELEMENTS = 1 << 20
FAST = 0
DIFFERENTIAL = 7


class Script:
    def __init__(self, mode):
        self.front = bytearray()
        self.back = []
        self.byte(mode)

    def in_range(self, value, low, high):
        span = high - low
        raw = value - low
        assert 0 <= raw <= span
        bits = 0
        while bits < 64 and (span >> bits) > 0:
            bits += 8
        for shift in range(bits - 8, -8, -8):
            self.back.append((raw >> shift) & 0xFF)

    def byte(self, value):
        self.in_range(value, 0, 255)

    def boolean(self, value):
        self.byte(1 if value else 0)

    def int32(self, value):
        self.in_range(value, INT32_MIN, INT32_MAX)

    def operation(self, name):
        self.in_range(OPERATIONS[name], 0, max(OPERATIONS.values()))

    def hook(self, name):
        self.in_range(HOOK_ACTIONS[name], 0, max(HOOK_ACTIONS.values()))

    def block(self, count, kind, key=0, row_db=0, column_db=0, silent_tail=0, limit=MAX_BLOCK_ELEMENTS, raw=b""):
        self.in_range(count, 0, limit)
        self.in_range(BLOCK_KINDS[kind], 0, max(BLOCK_KINDS.values()))
        if kind == "tones":
            self.in_range(key, 0, 15)
            self.in_range(row_db, 0, 90)
            self.in_range(column_db, 0, 90)
            self.byte(0)  # nominal frequencies
            self.byte(silent_tail)  # 256ths of the block left silent at its end
        elif kind == "extremes":
            self.in_range(5, 1, 64)
        elif kind == "raw":
            self.front += raw

    def push(self, count, kind, **tone):
        self.operation("Push")
        self.block(count, kind, **tone)

    def table_or_any(self, value, table):
        self.boolean(value in table)
        if value in table:
            self.in_range(table.index(value), 0, len(table) - 1)
        else:
            self.int32(value)

    def set_format(self, rate, channels):
        self.operation("SetFormat")
        self.table_or_any(rate, RATES)
        self.table_or_any(channels, CHANNELS)

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def seeds():
    # A key ended by silence, then a stop.
    for name, mode in (("key_then_silence", FAST), ("key_then_silence_differential", DIFFERENTIAL)):
        s = Script(mode)
        s.push(12000, "tones", key=4)
        s.push(12000, "silence")
        s.boolean(True)
        yield name, s

    # Quality 4 at 8000 Hz mono; the threshold rises between blocks, so the retained
    # window is decided anew.
    s = Script(DIFFERENTIAL)
    s.set_format(8000, 1)
    s.operation("SetQuality")
    s.int32(4)
    s.push(1200, "tones", key=9)
    s.operation("SetThreshold")
    s.int32(60)
    s.push(800, "tones", key=9)
    s.operation("SetThreshold")
    s.int32(24)
    s.push(800, "tones", key=1)
    s.boolean(True)
    yield "threshold_between_blocks_differential", s

    # A hook that calls back at the end of the first key.
    for action in ("stop", "start", "restart", "push", "threshold", "quality", "format", "throw"):
        s = Script(FAST)
        s.push(12000, "tones", key=2)
        s.push(9000, "tones", key=7)
        s.hook(action)
        if action == "push":
            s.block(3000, "tones", key=5, limit=MAX_HOOK_BLOCK_ELEMENTS)
            s.hook("stop")
        elif action == "threshold":
            s.int32(90)
        elif action == "quality":
            s.int32(3)
        elif action == "format":
            s.table_or_any(8000, RATES)
            s.table_or_any(1, CHANNELS)
        s.push(12000, "silence")
        s.hook("none")
        s.push(9000, "tones", key=11)
        s.operation("Stop")
        s.hook(action if action in ("stop", "start", "restart", "push") else "none")
        if action == "push":
            s.block(3000, "tones", key=5, limit=MAX_HOOK_BLOCK_ELEMENTS)
        s.boolean(False)
        yield "hook_" + action, s

    # A hook that begins a new run and pushes a block in which a key starts and ends, so
    # that notifications nest: from a delivery of PushBlock and from one of StopRecognize.
    for action, ending in (("restart_then_push", "push"), ("start_then_push", "stop")):
        s = Script(FAST)
        s.push(12000, "tones", key=3)
        if ending == "push":
            s.push(9000, "silence")
        else:
            s.operation("Stop")
        s.hook(action)
        s.block(8000, "tones", key=6, silent_tail=128, limit=MAX_HOOK_BLOCK_ELEMENTS)
        s.hook("restart_then_push")
        s.block(8000, "tones", key=8, silent_tail=128, limit=MAX_HOOK_BLOCK_ELEMENTS)
        s.hook("none")
        s.push(9000, "silence")
        s.boolean(True)
        yield "hook_nested_from_" + ending, s

    # Formats outside the valid range and blocks too large to hold.
    s = Script(FAST)
    s.set_format(1, 1)
    s.operation("PushOversized")
    s.in_range(100000, 1, MAX_OVERSIZED_ELEMENTS)
    s.set_format(2, 2)
    s.operation("PushOversized")
    s.in_range(60000, 1, MAX_OVERSIZED_ELEMENTS)
    for rate, channels in ((-1, 1), (44100, 3), (INT32_MAX, 2)):
        s.set_format(rate, channels)
        s.push(12000, "extremes")
    s.operation("PushNegativeCount")
    s.in_range(-5, INT32_MIN, -1)
    s.set_format(96000, 1)
    s.push(1, "extremes")
    s.boolean(True)
    yield "absurd_formats_and_sizes", s

    # Raw bytes and full-scale extremes at 6000 Hz stereo, with a restart between.
    s = Script(FAST)
    s.set_format(6000, 2)
    s.push(64, "raw", raw=bytes(range(128)))
    s.operation("Stop")
    s.operation("Start")
    s.push(12000, "extremes")
    s.boolean(True)
    yield "raw_and_extremes", s


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, script in seeds():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(script.data())


if __name__ == "__main__":
    main()
