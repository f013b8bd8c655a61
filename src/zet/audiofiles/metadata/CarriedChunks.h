#pragma once

// The recording's metadata: bext and its coding history, iXML track lists and chna, read
// from an input and carried, rewritten per channel, into the outputs (this class).

#include "zet/text/String.h"

#include <array>
#include <vector>

namespace zet
{

class AudioFileReader;
class FileWriter;

/** What a WAV-family output carries over from its WAV input: chunks that go before "data",
    such as a recording's bext and iXML, the byte order (RIFX files give RIFX outputs) and
    the valid bits of samples that fill only part of their bytes. A writer gets them at
    creation, so that its header has a size fixed from the start and is rewritten in place. */
class CarriedChunks
{
public:
    /** The chunks for the mono file split from channel (1-based) of input: its bext with a
        coding history line saying historyText, its iXML with the channel's own track.
        None for inputs without these chunks or of other formats. */
    static CarriedChunks ForSplitChannel(AudioFileReader const& input, unsigned int channel,
                                         String const& historyText);

    /** The chunks for a file merged from inputs, mono files in channel order: the bext of
        the first that has one, with a coding history line saying historyText; an iXML whose
        TRACK_LIST names each channel after trackNames, the rest kept from the first
        input's iXML, its time stamp the bext's; the first input's byte order and valid
        bits; no speaker positions claimed. */
    static CarriedChunks ForMergedFiles(std::vector<AudioFileReader const*> const& inputs,
                                        std::vector<String> const& trackNames, String const& historyText);

    /** Whether the output is RIFX, big-endian. */
    bool IsBigEndian() const noexcept { return bigEndian; }
    void SetBigEndian(bool isBigEndian) noexcept { bigEndian = isBigEndian; }
    /** The valid bits of each sample when fewer than its container's; 0 when all are. */
    int GetValidBitsPerSample() const noexcept { return validBitsPerSample; }
    void SetValidBitsPerSample(int validBits) noexcept { validBitsPerSample = validBits; }

    /** Whether the output claims no speaker positions for its channels (a channel mask of
        0), whatever its channel count. */
    bool ClaimsNoSpeakerPositions() const noexcept { return noSpeakerPositions; }
    void ClaimNoSpeakerPositions(bool claimNone) noexcept { noSpeakerPositions = claimNone; }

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
    bool bigEndian = false;
    int validBitsPerSample = 0;
    bool noSpeakerPositions = false;
};

} // namespace zet
