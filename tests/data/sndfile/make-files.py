#!/usr/bin/env python3
"""Writes the files of this folder: a 2-channel, 32 kHz, 16-bit source of 22000 frames
(the same formula as tests/audiofiles/CoreAudioFileReaderTest.cpp), encoded by ffmpeg as
FLAC and as Ogg Vorbis. The source itself is not kept."""
import pathlib
import struct
import subprocess
import tempfile
import wave

RATE = 32000
FRAMES = 22000
CHANNELS = 2


def sample(frame, channel):
    if frame == 0:
        return -32768 if channel == 0 else 32767
    period = 1009 + 500 * channel
    phase = frame % period
    rise = phase if phase < period // 2 else period - phase
    triangle = rise * 4 * 20000 // period - 20000
    noise = ((frame * 2654435761 + channel * 40503) % 2**32) >> 20 & 3
    return triangle + noise


here = pathlib.Path(__file__).resolve().parent
with tempfile.TemporaryDirectory() as scratch:
    source = pathlib.Path(scratch) / "source.wav"
    with wave.open(str(source), "wb") as out:
        out.setnchannels(CHANNELS)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", sample(f, c)) for f in range(FRAMES) for c in range(CHANNELS)))
    for name, codec in (("triangles.flac", ["-c:a", "flac"]), ("triangles.ogg", ["-c:a", "libvorbis", "-q:a", "4"])):
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", str(source), *codec, "-map_metadata", "-1",
                        "-fflags", "+bitexact", "-flags:a", "+bitexact", str(here / name)], check=True)
