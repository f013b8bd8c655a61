#pragma once

namespace MP3Decoder
{

struct AllocationPair;

/** The decoded header of the current frame. */
struct MP3Frame
{
    /** Values of the header's mode field. */
    enum ChannelMode
    {
        Stereo = 0,
        JointStereo = 1,
        DualChannel = 2,
        SingleChannel = 3
    };

    int layer = 0;
    /** Bytes after the 4-byte header; 0 for a free-format frame. */
    int frameSize = 0;
    int numChannels = 0;
    /** -1 selects every channel; a mono stream counts as channel 0. */
    int outputChannel = -1;
    int lsf = 0;
    bool mpeg25 = false;
    bool hasCrc = false;
    int bitrateIndex = 0;
    int sampleRateIndex = 0;
    int padding = 0;
    /** A ChannelMode. */
    int mode = 0;
    int modeExtension = 0;
    int subbandLimit = 0;
    AllocationPair const* allocationTable = nullptr;

    void decodeHeader(unsigned int header);
    /** Layer III joint stereo: the channels are coded as their sum and difference. */
    bool usesMidSide() const noexcept { return mode == JointStereo && (modeExtension & 2) != 0; }
    /** Layer III joint stereo: the upper bands of the right channel are intensity positions. */
    bool usesIntensityStereo() const noexcept { return mode == JointStereo && (modeExtension & 1) != 0; }
    /** Bytes the padding bit adds: a 4-byte slot in Layer I, one byte in the others. */
    int paddingBytes() const noexcept { return padding * (layer == 1 ? 4 : 1); }
    int getFrequency() const;
    void selectLayer2Table();

    /** Bit rates in kbit/s by [lsf][layer - 1][bitrateIndex]. */
    static int const frameSizes[2][3][16];
    static int const frequencies[9];
};

} // namespace MP3Decoder
