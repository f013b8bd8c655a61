#pragma once

#include "zet/text/String.h"

#include <array>
#include <vector>

namespace zet
{

class AudioFileReader;
class FileWriter;

/** Chunks that a WAV-family output carries before "data", such as a recording's bext and
    iXML. A writer gets them at creation, so that its header has a size fixed from the
    start and is rewritten in place. */
class CarriedChunks
{
public:
    /** The chunks for the mono file split from channel (1-based) of input: its bext with a
        coding history line saying historyText, its iXML with the channel's own track.
        None for inputs without these chunks or of other formats. */
    static CarriedChunks ForSplitChannel(AudioFileReader const& input, unsigned int channel,
                                         String const& historyText);

    /** Adds a chunk; a body too large for a chunk's 32-bit size is left out. */
    void Add(char const (&id)[5], String body);

    bool IsEmpty() const noexcept { return chunks.empty(); }
    /** Bytes the chunks take in a file: identifiers, sizes, bodies and pad bytes. */
    unsigned long long GetStoredSize() const noexcept;
    /** Writes every chunk at the output's position; false when a write fails. */
    bool WriteTo(FileWriter& output) const;

private:
    struct Chunk
    {
        std::array<char, 4> id;
        String body;
    };
    std::vector<Chunk> chunks;
};

} // namespace zet
