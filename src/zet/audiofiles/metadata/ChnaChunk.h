#pragma once

#include "zet/math/Vector.h"
#include "zet/text/StringArray.h"

namespace zet
{

class InputStream;

/** The ADM channel allocation ("chna") of a WAV file: entry i of the four lists is one
    audio identifier. */
class ChnaChunk
{
public:
    ChnaChunk() = default;

    /** Reads a chna body from the current position of input. The entry count comes from
        chunkSize, not from the stored counts; entries that would start beyond the end of
        the stream are not made up. */
    static ChnaChunk CreateFrom(InputStream& input, unsigned int chunkSize);

    unsigned short numTracks = 0;
    unsigned short numUIDs = 0;
    Vector<unsigned short> trackIndices;
    StringArray UIDs;
    StringArray trackRefs;
    StringArray packRefs;
};

} // namespace zet
