#!/usr/bin/env python3
"""Writes examples/multichannel.wav: 4 channels, 48 kHz, 24-bit, one second, one tone per channel."""
import math
import pathlib
import struct
import wave

RATE = 48000
TONES_HZ = (220.0, 330.0, 440.0, 660.0)
AMPLITUDE = 0.5 * (2**23 - 1)

target = pathlib.Path(__file__).resolve().parent.parent / "examples" / "multichannel.wav"
frames = bytearray()
for n in range(RATE):
    for tone in TONES_HZ:
        sample = round(AMPLITUDE * math.sin(2 * math.pi * tone * n / RATE))
        frames += struct.pack("<i", sample)[:3]

with wave.open(str(target), "wb") as out:
    out.setnchannels(len(TONES_HZ))
    out.setsampwidth(3)
    out.setframerate(RATE)
    out.writeframes(bytes(frames))
print(target)
