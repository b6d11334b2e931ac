#!/usr/bin/env python3
"""Writes the seed captures of fuzz_capture into the folder given (default: capture_corpus/ here).

Each seed is a short call: a SIP message with SDP (or none), RTP packets of G.711 or of a
library codec's payload type carrying a key's tones, telephone-event packets with their end
retransmitted, in the link layers and IP versions the reader takes, some with packets lost,
swapped or twice. They only need to reach each parser; the keys need not be found.
"""
import math
import os
import struct
import sys

CALLER4, IVR4 = bytes([192, 0, 2, 10]), bytes([198, 51, 100, 20])
CALLER6 = bytes.fromhex("20010db8000000000000000000000010")
IVR6 = bytes.fromhex("20010db8000000000000000000000020")
LINKS = dict(ethernet=1, raw=101, sll=113, sll2=276, null=0)


def ulaw(sample):
    sign = 0x80 if sample < 0 else 0
    value = min(abs(sample), 32635) + 0x84
    exponent = 7
    while exponent > 0 and not value & (0x4000 >> (7 - exponent)):
        exponent -= 1
    return ~(sign | exponent << 4 | (value >> (exponent + 3)) & 0x0F) & 0xFF


def tone_payload(index, low=697.0, high=1209.0):
    return bytes(ulaw(int(8000 * (math.sin(2 * math.pi * low * n / 8000) + math.sin(2 * math.pi * high * n / 8000))))
                 for n in range(index * 160, index * 160 + 160))


def rtp(pt, seq, ts, ssrc, payload, marker=False):
    return struct.pack("!BBHII", 0x80, (0x80 if marker else 0) | pt, seq & 0xFFFF, ts & 0xFFFFFFFF, ssrc) + payload


def ip_udp(v6, sport, dport, payload):
    udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
    if v6:
        return struct.pack("!IHBB", 0x60000000, len(udp), 17, 64) + CALLER6 + IVR6 + udp
    return struct.pack("!BBHHHBBH", 0x45, 0, 20 + len(udp), 0, 0x4000, 64, 17, 0) + CALLER4 + IVR4 + udp


def frame(link, packet):
    v6 = packet[0] >> 4 == 6
    ether = 0x86DD if v6 else 0x0800
    if link == "ethernet":
        return bytes(6) + bytes([2, 0, 0, 0, 0, 1]) + struct.pack("!H", ether) + packet
    if link == "sll":
        return struct.pack("!HHH", 0, 1, 6) + bytes(8) + struct.pack("!H", ether) + packet
    if link == "sll2":
        return struct.pack("!HHIHBB", ether, 0, 2, 1, 0, 6) + bytes(8) + packet
    if link == "null":
        return struct.pack("<I", 30 if v6 else 2) + packet
    return packet


def pcap(link, frames, pcapng=False):
    if not pcapng:
        out = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, LINKS[link])
        for seconds, data in frames:
            out += struct.pack("<IIII", int(seconds), int(round((seconds % 1) * 1e6)), len(data), len(data)) + data
        return out
    out = struct.pack("<IIIHHqI", 0x0A0D0D0A, 28, 0x1A2B3C4D, 1, 0, -1, 28)
    out += struct.pack("<IIHHII", 1, 20, LINKS[link], 0, 65535, 20)
    for seconds, data in frames:
        stamp = int(round(seconds * 1e6))
        padded = data + bytes(-len(data) % 4)
        size = 32 + len(padded)
        out += struct.pack("<IIIIIII", 6, size, 0, stamp >> 32, stamp & 0xFFFFFFFF, len(data), len(data))
        out += padded + struct.pack("<I", size)
    return out


def sip(v6, pt_map):
    family, address = ("IP6", "2001:db8::20") if v6 else ("IP4", "198.51.100.20")
    types = " ".join(str(pt) for pt in pt_map)
    sdp = "v=0\r\no=- 1 1 IN %s %s\r\ns=-\r\nc=IN %s %s\r\nt=0 0\r\nm=audio 50000 RTP/AVP %s\r\n" % (
        family, address, family, address, types)
    sdp += "".join("a=rtpmap:%d %s\r\n" % (pt, name) for pt, name in pt_map.items())
    sdp += "a=fmtp:101 0-15\r\n"
    message = "SIP/2.0 200 OK\r\nContent-Type: application/sdp\r\nContent-Length: %d\r\n\r\n%s" % (len(sdp), sdp)
    return message.encode()


def call(link="ethernet", v6=False, with_sip=True, pcapng=False, pt=0, payload=None, mangle=None, packets=24):
    frames = []
    if with_sip:
        frames.append((999.5, frame(link, ip_udp(v6, 5060, 5060, sip(v6, {pt: "PCMU/8000", 101: "telephone-event/8000"})))))
    ssrc, seq, ts = 0x11223344, 65530, 0xFFFFFE00
    sent = []
    for k in range(packets):
        data = payload(k) if payload else tone_payload(k)
        sent.append((1000.0 + 0.02 * k, rtp(pt, seq + k, ts + 160 * k, ssrc, data, k == 0)))
    event_seq = seq + packets
    for k, (duration, end) in enumerate([(160, 0), (320, 0), (480, 0x80), (480, 0x80), (480, 0x80)]):
        sent.append((1000.1 + 0.02 * k, rtp(101, event_seq + k, ts + 800, ssrc, bytes([1, end | 10]) + struct.pack("!H", duration), k == 0)))
    if mangle:
        sent = mangle(sent)
    frames += [(seconds, frame(link, ip_udp(v6, 40000, 50000, data))) for seconds, data in sent]
    return pcap(link, frames, pcapng)


def swapped(sent):
    sent = list(sent)
    for i in range(2, len(sent) - 1, 5):
        sent[i], sent[i + 1] = sent[i + 1], sent[i]
    return sent + sent[3:5]


def lossy(sent):
    return [packet for i, packet in enumerate(sent) if i % 7 != 3]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "capture_corpus")
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "sip_ethernet_ipv4.pcap": call(),
        "heuristic_ethernet_ipv6.pcap": call(v6=True, with_sip=False),
        "sll_swapped_twice.pcap": call(link="sll", mangle=swapped),
        "sll2_lossy_ipv6.pcap": call(link="sll2", v6=True, mangle=lossy),
        "raw_pcapng.pcapng": call(link="raw", pcapng=True),
        "null_loopback.pcap": call(link="null", v6=True),
        "gsm_frames.pcap": call(pt=3, with_sip=False, payload=lambda k: bytes([0xD0 | k % 16]) + bytes(32)),
        "g722_bytes.pcap": call(pt=9, with_sip=False, payload=lambda k: bytes((k * 7 + n) % 256 for n in range(160))),
        "g729_frames.pcap": call(pt=18, with_sip=False, payload=lambda k: bytes(range(k % 5, k % 5 + 20)) + b"\x01\x02"),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
