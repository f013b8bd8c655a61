#pragma once

#include "text/StringArray.h"

namespace zet::AudioFileFormats
{
/** Type names given by detection and stored as a file's format name. */
inline constexpr char const* WavType = "WAV File";
inline constexpr char const* AiffType = "AIFF File";
inline constexpr char const* MP3Type = "MP3 File";
inline constexpr char const* UnknownType = "unknown";

/** Extensions of each format family, in order of preference. */
StringArray const& WavExtensions();
StringArray const& AiffExtensions();
StringArray const& MP3Extensions();
} // namespace zet::AudioFileFormats
