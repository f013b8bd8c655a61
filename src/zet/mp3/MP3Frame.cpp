/*
 * Turns a 32-bit frame header into the fields of MP3Frame, and from them the frame's size in bytes
 * after the header and, for Layer II, the bit-allocation table; the tables of bit rates and
 * sampling frequencies are indexed by the decoded fields.
 */
#include "zet/mp3/MP3Frame.h"

#include "zet/mp3/AllocationTables.h"

namespace MP3Decoder
{

int const MP3Frame::frameSizes[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

int const MP3Frame::frequencies[9] = {44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000};

void MP3Frame::decodeHeader(unsigned int header)
{
    if (header & (1u << 20))
    {
        lsf = (header & (1u << 19)) ? 0 : 1;
        mpeg25 = false;
    }
    else
    {
        lsf = 1;
        mpeg25 = true;
    }
    layer = 4 - static_cast<int>((header >> 17) & 3);
    hasCrc = ((header >> 16) & 1) == 0;
    bitrateIndex = static_cast<int>((header >> 12) & 15);
    // MPEG-1 rates take indices 0 to 2, lower sampling frequencies 3 to 5, MPEG-2.5 6 to 8.
    sampleRateIndex = static_cast<int>((header >> 10) & 3) + (mpeg25 ? 6 : 3 * lsf);
    padding = static_cast<int>((header >> 9) & 1);
    mode = static_cast<int>((header >> 6) & 3);
    modeExtension = static_cast<int>((header >> 4) & 3);
    numChannels = mode == SingleChannel ? 1 : 2;

    // Only the frame search rejects the reserved values; a header decoded directly can
    // still hold them, so guard the table lookups and the division.
    if (layer > 3 || sampleRateIndex > 8 || (header & (3u << 10)) == (3u << 10))
    {
        frameSize = 0;
        return;
    }
    int const bitrate = frameSizes[lsf][layer - 1][bitrateIndex];
    int const frequency = getFrequency();
    // Free format in every layer: the size is found from the distance to the next header.
    if (bitrate == 0)
        frameSize = 0;
    else if (layer == 1)
        frameSize = (12000 * bitrate / frequency + padding) * 4 - 4;
    else if (layer == 2)
        frameSize = 144000 * bitrate / frequency + padding - 4;
    else
        frameSize = 144000 * bitrate / (frequency << lsf) + padding - 4;
}

int MP3Frame::getFrequency() const
{
    return frequencies[sampleRateIndex];
}

void MP3Frame::selectLayer2Table()
{
    // 2 - numChannels is 0 for stereo, 1 for mono.
    int const table = lsf ? 4 : translate[sampleRateIndex][2 - numChannels][bitrateIndex];
    subbandLimit = limits[table];
    allocationTable = tables[table];
}

} // namespace MP3Decoder
