"""dtmf.decode and dtmf.decode_capture on packet captures: the streams of dtmf2 decode, and errors."""

import errno
import json
import struct

import numpy as np
import pytest

import dtmf
from conftest import run_tool


def ulaw(samples):
    """G.711 µ-law of 16-bit samples (the segment search of the standard encoder)."""
    value = np.minimum(np.abs(samples.astype(np.int32)), 32635) + 0x84
    exponent = np.zeros_like(value)
    for e in range(7, 0, -1):
        exponent = np.where((exponent == 0) & (value >= (0x80 << e)), e, exponent)
    mantissa = (value >> (exponent + 3)) & 0x0F
    sign = np.where(samples < 0, 0x80, 0)
    return (~(sign | exponent << 4 | mantissa) & 0xFF).astype(np.uint8)


def capture(keys, events=()):
    """A pcap of one µ-law stream carrying `keys` in its audio and `events` as telephone events
    ((key, start seconds) each), 20 ms a packet, no SIP."""
    audio = ulaw(dtmf.generate(keys, rate=8000))
    frames = []
    ssrc, seq, ts = 0x01020304, 100, 5000
    packets = []
    for k in range(len(audio) // 160):
        packets.append((1000.02 + 0.02 * k, 0, ts + 160 * k, bytes(audio[160 * k:160 * k + 160])))
    for key, start in events:
        code = "0123456789*#ABCD".index(key)
        for i, (duration, end) in enumerate([(400, 0), (800, 0x80), (800, 0x80), (800, 0x80)]):
            packets.append((1000.02 + start + 0.05 * i, 101, ts + int(start * 8000),
                            bytes([code, end | 10]) + struct.pack("!H", duration)))
    packets.sort(key=lambda p: p[0])
    for n, (seconds, pt, stamp, payload) in enumerate(packets):
        rtp = struct.pack("!BBHII", 0x80, pt, seq + n, stamp, ssrc) + payload
        udp = struct.pack("!HHHH", 40000, 50000, 8 + len(rtp), 0) + rtp
        ip = struct.pack("!BBHHHBBH", 0x45, 0, 20 + len(udp), 0, 0x4000, 64, 17, 0) + bytes([192, 0, 2, 10]) \
            + bytes([198, 51, 100, 20]) + udp
        frames.append((seconds, ip))
    data = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 101)
    for seconds, frame in frames:
        data += struct.pack("<IIII", int(seconds), round((seconds % 1) * 1e6), len(frame), len(frame)) + frame
    return data


def test_decode_on_a_capture_gives_its_streams_as_dtmf2_prints_them(dtmf2, tmp_path):
    path = tmp_path / "call.pcap"
    path.write_bytes(capture("147", events=[("1", 0.1), ("5", 0.3)]))
    result = dtmf.decode(path)
    assert isinstance(result, dtmf.CaptureResult)
    assert result.link_type == "RAW"
    [stream] = result.streams
    assert (stream.source, stream.source_port, stream.destination, stream.destination_port) == \
        ("192.0.2.10", 40000, "198.51.100.20", 50000)
    assert stream.ssrc == 0x01020304 and stream.codec == "PCMU" and stream.found_by == "heuristic"
    assert stream.keys == "147"
    assert [event.key for event in stream.telephone_events] == ["1", "5"]
    assert [(d.kind, d.tone_key, d.event_key) for d in stream.disagreements] == [
        ("different digit", "4", "5"), ("tones without event", "7", "")]
    tool = json.loads(run_tool(dtmf2, "decode", "--format", "json", str(path)).stdout)["files"][0]["streams"][0]
    assert [press["start"] for press in tool["events"]] == [round(p.start, 3) for p in stream.presses]
    assert dtmf.decode_capture(path.read_bytes()).streams[0].keys == "147"


def test_bad_options_and_captures_raise():
    data = capture("9")
    with pytest.raises(ValueError, match="rtp_ports"):
        dtmf.decode_capture(data, rtp_ports=["0"])
    with pytest.raises(ValueError, match="rtp_payloads"):
        dtmf.decode_capture(data, rtp_payloads=["96=opus"])
    with pytest.raises(OSError) as cut:
        dtmf.decode_capture(data[:-50])
    assert cut.value.errno == errno.EIO
    assert "capture cut short" in str(cut.value)
    assert cut.value.partial.streams[0].packets > 0
