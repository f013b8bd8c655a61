/*
 * Lists the extensions, each with its leading dot, that belong to WAV, AIFF and MP3; every list is
 * a function static, built on first call.
 */
#include "audiofiles/AudioFileFormats.h"

namespace zet::AudioFileFormats
{

StringArray const& WavExtensions()
{
    static StringArray const extensions{".wav", ".bwf", ".bw64", ".rf64", ".wave", ".amb", ".uhj"};
    return extensions;
}

StringArray const& AiffExtensions()
{
    static StringArray const extensions{".aiff", ".aif", ".aifc"};
    return extensions;
}

StringArray const& MP3Extensions()
{
    static StringArray const extensions{".mp3"};
    return extensions;
}

} // namespace zet::AudioFileFormats
