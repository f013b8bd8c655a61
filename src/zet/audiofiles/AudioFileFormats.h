#pragma once

// The registry of file formats: their names and extensions. Each format's reader and
// writer live in formats/ (WAV, AIFF, MP3, and the libsndfile fallback for FLAC, Wave64,
// CAF and the rest), found by AudioFileReader and AudioFileWriter from what they say here.

#include "zet/text/StringArray.h"

namespace zet::AudioFileFormats
{
/** Type names given by detection and stored as a file's format name. */
inline constexpr char const* WavType = "WAV File";
inline constexpr char const* AiffType = "AIFF File";
inline constexpr char const* MP3Type = "MP3 File";
inline constexpr char const* UnknownType = "unknown";

/** Format names of the lossless formats read and written through libsndfile. */
inline constexpr char const* FlacType = "FLAC File";
inline constexpr char const* Wave64Type = "W64 File";
inline constexpr char const* CafType = "CAF File";

/** Extensions of each format family, in order of preference. */
StringArray const& WavExtensions();
StringArray const& AiffExtensions();
StringArray const& MP3Extensions();
/** The other names of MPEG audio files (Layers I and II, mostly), read as MP3 files are. */
StringArray const& MPEGAudioExtensions();
StringArray const& FlacExtensions();
StringArray const& Wave64Extensions();
StringArray const& CafExtensions();
/** Lossy formats that are read but never written: encoding them again would lose quality. */
StringArray const& OggVorbisExtensions();
StringArray const& OpusExtensions();
} // namespace zet::AudioFileFormats
