#pragma once

#include "zet/text/String.h"
#include "zet/text/StringPairArray.h"

#include <array>

namespace zet
{

class InputStream;

/** The broadcast wave extension ("bext") of a WAV file. Text fields are fixed-width and
    not terminated, exactly as they are stored. */
class BWAVChunk
{
public:
    /** Zeroes every fixed field; the coding history is kept. */
    void clear();

    /** Reads a bext body from the current position of input. Missing bytes read as 0, and
        the coding history is cut to what the stream still holds. The stream is left where
        the reading ended. */
    static BWAVChunk CreateFrom(InputStream& input, int chunkSize);

    /** The nine "bwav …" entries, keys compared ignoring case. */
    StringPairArray GetAll() const;

    std::array<char, 256> description{};
    std::array<char, 32> originator{};
    std::array<char, 32> originatorReference{};
    std::array<char, 10> originationDate{};
    std::array<char, 8> originationTime{};
    unsigned int timeReferenceLow = 0;
    unsigned int timeReferenceHigh = 0;
    unsigned short version = 0;
    std::array<unsigned char, 64> umid{};
    std::array<char, 190> reserved{};
    String codingHistory;
};

} // namespace zet
