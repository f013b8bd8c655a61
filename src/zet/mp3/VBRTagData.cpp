/*
 * Checks that an MPEG audio frame is Layer III, then reads the "Xing" or "Info" tag after its side
 * information, taking each flagged field in fixed order, and derives the tag frame's size from the
 * header's bitrate and sample rate.
 */
#include "zet/mp3/VBRTagData.h"

#include <algorithm>
#include <cstring>

namespace MP3Decoder
{

int const VBRTagData::sampleRates[3][4] = {
    {22050, 24000, 16000, -1}, {44100, 48000, 32000, -1}, {11025, 12000, 8000, -1}};

int const VBRTagData::bitRates[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}};

namespace
{
int bigEndianWord(unsigned char const* bytes)
{
    return static_cast<int>((static_cast<unsigned int>(bytes[0]) << 24) | (static_cast<unsigned int>(bytes[1]) << 16) |
                            (static_cast<unsigned int>(bytes[2]) << 8) | bytes[3]);
}
} // namespace

bool VBRTagData::read(unsigned char const* frameBytes)
{
    enum Flags
    {
        FrameCountFlag = 1,
        ByteCountFlag = 2,
        TocFlag = 4,
        QualityFlag = 8
    };

    // Layer bits 01 mark Layer III; other layers are rejected.
    if (((frameBytes[1] >> 1) & 3) != 1)
        return false;

    int const isMpeg1 = (frameBytes[1] >> 3) & 1;
    // Only channel mode 11, mono, puts byte 3 at or above 0xC0.
    bool const isMono = frameBytes[3] >= 0xC0;
    int const sampleRateBits = (frameBytes[2] >> 2) & 3;
    int const bitrateIndex = frameBytes[2] >> 4;

    // The tag follows the side information, whose size depends on version and channels.
    unsigned char const* tag = frameBytes + (isMpeg1 ? (isMono ? 21 : 36) : (isMono ? 13 : 21));

    // A high nibble of 0xE means version bits 00, MPEG 2.5, which takes the third row.
    tagSampleRate = (frameBytes[1] >> 4) == 0xE ? sampleRates[2][sampleRateBits] : sampleRates[isMpeg1][sampleRateBits];

    if (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0)
        return false;
    tag += 4;

    flags = bigEndianWord(tag);
    tag += 4;
    // Each present field advances tag, so later fields' positions depend on earlier flags.
    if (flags & FrameCountFlag)
    {
        frameCount = bigEndianWord(tag);
        tag += 4;
    }
    if (flags & ByteCountFlag)
    {
        byteCount = bigEndianWord(tag);
        tag += 4;
    }
    if (flags & TocFlag)
    {
        std::copy(tag, tag + 100, toc);
        tag += 100;
    }
    qualityScale = (flags & QualityFlag) ? bigEndianWord(tag) : -1;

    int const bitrate = bitRates[isMpeg1][bitrateIndex];
    // MPEG 1 at 128 kbps and 44100 Hz gives 128 * 144000 / 44100 = 417 bytes.
    tagFrameSize = bitrate * (isMpeg1 ? 144000 : 72000) / tagSampleRate;
    return true;
}

} // namespace MP3Decoder
