#pragma once

#include "zet/text/String.h"

#include <optional>

namespace zet
{

class InputStream;

/** Content that a container's header names and that is refused by that name: lossy
    encodings, and lossless ones that nothing here decodes or writes (FLAC of depths
    libsndfile does not decode, FLAC in Ogg). Described as far as the header tells. */
struct RefusedContent
{
    String encodingName;
    int numChannels = 0;
    double sampleRate = 0;

    /** The lossy encoding that a WAV or Wave64 format tag names (also as the first two
        bytes of an extensible sub-format); empty for lossless and unknown tags. */
    static String NameOfWavFormatTag(unsigned short formatTag);

    /** The lossy encoding that a CAF or AIFF-C format id names, its four bytes as they
        stand in the file; empty for lossless and unknown ids. */
    static String NameOfAppleFormatId(unsigned char const* id);

    /** The refused content of a Wave64, CAF, Ogg or FLAC stream by its header, or none.
        The stream is left at its start. */
    static std::optional<RefusedContent> FindIn(InputStream& input);
};

/** A chunk of a Wave64 stream: where its body starts, and the size its header declares. */
struct Wave64Chunk
{
    long long bodyStart = 0;
    long long bodySize = 0;

    /** The format chunk, whole within the stream; none when the stream is no Wave64 stream
        or its chunks break off before the format. */
    static std::optional<Wave64Chunk> FindFormatIn(InputStream& input);
};

/** The frames that the data chunk of a PCM Wave64 or CAF stream declares, which a copy
    cut short does not hold; none where the stream is neither or does not say (CAF's size
    -1, for a recording of unknown length). */
struct DeclaredFrames
{
    static std::optional<long long> FindIn(InputStream& input);
};

} // namespace zet
