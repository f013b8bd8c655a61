/*
 * Gives each format family's extensions as a function-local static list. The list is built on the
 * first call and returned by reference, so every caller shares one list and the start-up order of
 * files plays no part.
 */
#include "zet/audiofiles/AudioFileFormats.h"

namespace zet::AudioFileFormats
{

StringArray const& WavExtensions()
{
    // Every entry keeps its leading dot and is in lower case.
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

StringArray const& MPEGAudioExtensions()
{
    static StringArray const extensions{".mp2", ".mpa", ".mp1", ".m2a"};
    return extensions;
}

StringArray const& FlacExtensions()
{
    static StringArray const extensions{".flac"};
    return extensions;
}

StringArray const& Wave64Extensions()
{
    static StringArray const extensions{".w64"};
    return extensions;
}

StringArray const& CafExtensions()
{
    static StringArray const extensions{".caf"};
    return extensions;
}

StringArray const& OggVorbisExtensions()
{
    static StringArray const extensions{".ogg", ".oga"};
    return extensions;
}

StringArray const& OpusExtensions()
{
    static StringArray const extensions{".opus"};
    return extensions;
}

} // namespace zet::AudioFileFormats
