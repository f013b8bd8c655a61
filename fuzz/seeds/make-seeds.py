#!/usr/bin/env python3
"""Writes the hand-made reader seeds: chunks the recorded test files lack (chna, axml, bext,
ambisonic sub-format, AIFF markers and version). Run from this folder; the outputs are kept."""
import struct

AMBISONIC = bytes([0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                   0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00])


def chunk(fourcc, body, little=True):
    size = struct.pack('<I' if little else '>I', len(body))
    return fourcc + size + body + (b'\0' if len(body) % 2 else b'')


def chna(tracks):
    entries = b''.join(struct.pack('<H', i + 1) + b'ATU_%08d' % (i + 1) + b'AT_00010001_01'
                       + b'AP_00010002' + b'\0' for i in range(tracks))
    return chunk(b'chna', struct.pack('<HH', tracks, tracks) + entries)


def bext():
    body = b'desc'.ljust(256, b'\0') + b'monofan'.ljust(32, b'\0') + b'ref'.ljust(32, b'\0')
    body += b'2026-12-13' + b'01:02:03' + struct.pack('<II', 48000, 0) + struct.pack('<H', 1)
    body = body.ljust(602, b'\0') + b'A=PCM,F=48000,W=24\r\n'
    return chunk(b'bext', body)


def ambisonic_wav(channels=4, frames=4):
    fmt = struct.pack('<HHIIHHHHI', 0xFFFE, channels, 48000, 48000 * 2 * channels, 2 * channels,
                      16, 22, 16, 0) + AMBISONIC
    data = b''.join(struct.pack('<h', 1000 * (c + 1) - 300 * f)
                    for f in range(frames) for c in range(channels))
    body = b'WAVE' + chunk(b'fmt ', fmt) + bext() + chna(channels) \
        + chunk(b'axml', b'<ebuCoreMain><coreMetadata/></ebuCoreMain>') + chunk(b'data', data)
    return chunk(b'RIFF', body)


def marked_aiff(frames=6):
    rate = bytes([0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0])  # 48000 as an 80-bit float
    comm = struct.pack('>hIh', 2, frames, 16) + rate + b'sowt' + b'\x0dLittle-endian'
    marks = [(1, 0, b'start'), (2, 3, b'mid')]
    mark = struct.pack('>H', len(marks)) + b''.join(
        struct.pack('>hIB', i, pos, len(name)) + name + (b'' if len(name) % 2 else b'\0')
        for i, pos, name in marks)
    data = b''.join(struct.pack('<h', 500 * f) * 2 for f in range(frames))
    body = b'AIFC' + chunk(b'FVER', struct.pack('>I', 0xA2805140), False) \
        + chunk(b'COMM', comm, False) + chunk(b'MARK', mark, False) \
        + chunk(b'SSND', struct.pack('>II', 0, 0) + data, False)
    return chunk(b'FORM', body, False)


open('wav/ambisonic-chna-axml.wav', 'wb').write(ambisonic_wav())
open('aiff/sowt-markers.aifc', 'wb').write(marked_aiff())
