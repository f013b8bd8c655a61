#pragma once

#include "zet/mp3/Layer3SideInfo.h"
#include "zet/mp3/MP3Frame.h"
#include "zet/mp3/VBRTagData.h"

#include <vector>

namespace zet
{
class InputStream;
}

namespace MP3Decoder
{

/** Turns a byte stream of MPEG audio frames into blocks of float samples on the scale
    +-1.0, one frame at a time. Reads through a source that the caller keeps alive. */
class MP3Stream
{
public:
    explicit MP3Stream(zet::InputStream& source);

    /** Prepares to decode from the source's current position, with silent filter
        history. Keeps the frame header, the VBR tag, the header count and the frame
        positions. */
    void reset();

    /** Distance from the source position to the next acceptable header, or -1; the source
        position is left as it was. A header past junk counts only when a frame of its kind
        follows it; junk before the first frame may be at most 32765 bytes long. */
    int scanForNextFrameHeader();

    /** Bytes after the header of a free-format frame of header's kind, padding left out, for
        a frame whose header ends at the source position. Sync patterns abound in frame data,
        so the frame ends at a free-format header of its kind only where frames of the size
        that gives continue from it (three, or up to the end of the source); failing that, at
        the first such header; failing that too, at the end of the source, at most
        MaxFrameBytes on. The source position is left as it was. */
    int measureFreeFormatFrame(MP3Frame const& header);

    /** Where the frame whose header is at position ends when it is a VBR tag frame, its
        contents read into tag; -1 when it is none. The source position is left as it was. */
    long long findVbrTagFrameEnd(long long position, VBRTagData& tag);

    /** One step through the stream: -1 when no frame is left, 0 when a frame's data was
        read (and decoded into left and right from index samplesDone on, when left is not
        null; samplesDone grows by the samples per channel), 1 for progress without audio.
        right must be valid when left is and the stream has two channels. */
    int decodeNextBlock(float* left, float* right, int& samplesDone);

    void decodeLayer1Frame(float* left, float* right, int& samplesDone);
    void decodeLayer2Frame(float* left, float* right, int& samplesDone);
    void decodeLayer3Frame(float* left, float* right, int& samplesDone);

    /** Filters one time slot of 32 sub-band samples of one channel into 32 samples at
        out + samplesDone, then adds 32 to samplesDone. Channel 0 of a slot goes first. */
    void synthesise(float const* bandSamples, int channel, float* out, int& samplesDone);

    /** Filters numSlots consecutive time slots of 32 sub-band samples each (left, and right
        unless it is null) into 32 samples a slot from samplesDone on, which advances; the
        same as synthesising slot by slot. */
    void synthesiseSlots(float const* left, float const* right, int numSlots, float* leftOut, float* rightOut,
                         int& samplesDone);

    /** Whether the filter banks may use AVX2 where the processor has it (the default); off,
        they keep to the baseline instructions. Both give the same samples to the bit. */
    void allowWideVectors(bool allowed) noexcept;

    MP3Frame const& getFrame() const noexcept { return frame; }
    VBRTagData const& getVbrTag() const noexcept { return vbrTag; }
    bool hasVbrTag() const noexcept { return vbrTagFound; }
    int getVbrFrameCount() const noexcept { return vbrFrameCount; }
    int getHeaderCount() const noexcept { return headerCount; }
    /** Whether the source ended inside the bytes the last step read: what it decoded is
        not all the file's. */
    bool wasFrameCutShort() const noexcept { return frameCutShort; }
    /** The number of the next header the search finds, for a stream placed at a recorded
        frame position. */
    void setHeaderCount(int count) noexcept { headerCount = count; }
    /** Byte position of every fourth frame header: entry i belongs to header 4 i. */
    std::vector<long long> const& getFramePositions() const noexcept { return framePositions; }

    static int constexpr BufferReserve = 512;
    static int constexpr MaxFrameBytes = 2880;
    static int constexpr BufferBytes = BufferReserve + MaxFrameBytes + 512;

private:
    struct SideInfoLayer1
    {
        unsigned char allocation[32][2];
        unsigned char scaleIndex[32][2];
    };

    struct SideInfoLayer2
    {
        unsigned char allocation[32][2];
        unsigned char scaleIndex[32][2][3];
    };

    /** A free-format frame's end: bytes after its header without padding, -1 when no
        header of its kind follows within reach; confirmed when frames of that size continue
        from it. */
    struct FreeFormatEnd
    {
        int bytes = -1;
        bool confirmed = false;
    };

    int readHeader();
    void readSideInfo();
    void readData(float* left, float* right, int& samplesDone);
    FreeFormatEnd findFreeFormatEnd(MP3Frame const& header);
    /** Whether free-format frames of header's kind and of the given size stand at position
        and after it, three of them or as many as the source holds. Moves the source. */
    bool continuesFreeFormatFrames(long long position, int bytesWithoutPadding, MP3Frame const& header);
    void readTail();
    /** Silences the second channel's filter state when it begins after mono frames. */
    void followChannelCount();
    bool skipVbrTagFrame(int headerDistance);
    /** Whether a header found in junk at position begins a frame: it is of the stream's kind,
        and its frame is followed by a header of its kind or ends the source. Leaves the
        source position as it was. */
    bool startsFrameAfterJunk(long long position, unsigned int header);
    void skipJunk(int numBytes);
    void recordHeader(long long position);

    int joinedStereoBound(int noJoinBound) const;
    void layer1Step1(SideInfoLayer1& sideInfo);
    void layer1Step2(SideInfoLayer1& sideInfo, float (*fraction)[32]);
    void layer2Step1(SideInfoLayer2& sideInfo);
    void layer2Step2(SideInfoLayer2& sideInfo, int part, float (*fraction)[4][32]);

    void getLayer3SideInfo1(int numChannels, bool msStereo, int sampleRateIndex);
    void getLayer3SideInfo2(int numChannels, bool msStereo, int sampleRateIndex);
    void readGranuleInfo(Layer3SideInfo::Info& info, bool msStereo, int sampleRateIndex);
    /** Scale factors of one granule and channel; returns the bits read. Long bands are at
        their band number, short bands at 3 * band + window. */
    int getLayer3ScaleFactors1(int* scaleFactors, Layer3SideInfo::Info const& info);
    /** The same for lower sampling frequencies; also gives, per scale factor, the largest
        value its length allows, which as an intensity position is the illegal one. */
    int getLayer3ScaleFactors2(int* scaleFactors, int* illegalPositions, Layer3SideInfo::Info& info,
                               bool intensityRight);
    /** Huffman decoding and requantisation of one granule of one channel into lines, in the
        hybrid stage's order, leaving the cursor at the next granule's data. Returns true
        (a failure) when the big values overran part2_3_length. */
    bool layer3DequantizeSample(float (*lines)[18], int const* scaleFactors, Layer3SideInfo::Info& info,
                                int sampleRateIndex, int part2Bits);
    void layer3Hybrid(float (*spectrum)[18], float (*timeSlots)[32], int channel, Layer3SideInfo::Info const& info);
    /** Points the cursor at this frame's main data, bringing main_data_begin bytes of the
        earlier frames in front of it; false when they lie before what has been read since
        the last reset. */
    bool takeReservoir();
    /** numSamples zeros per channel from samplesDone on, which advances. */
    void writeSilence(float* left, float* right, int& samplesDone, int numSamples) const;

    unsigned char* bufferStart(int buffer) noexcept { return frameBuffers[buffer]; }
    unsigned char* reserveEnd(int buffer) noexcept { return frameBuffers[buffer] + BufferReserve; }
    /** Up to numBytes from the source, the count read; bytes it does not hold become zeros. */
    long long readFromSource(unsigned char* destination, long long numBytes);

    /** The next n bits (n at most 16), most significant first. Past the end of the
        active buffer the cursor stops and gives zeros, so bad data cannot read outside. */
    unsigned int getBits(int n) noexcept
    {
        unsigned char const* const end = frameBuffers[activeBuffer] + BufferBytes;
        if (end - readPointer < 3)
            return 0;
        unsigned int value = (static_cast<unsigned int>(readPointer[0]) << 16) |
                             (static_cast<unsigned int>(readPointer[1]) << 8) | readPointer[2];
        value = ((value << bitOffset) & 0xFFFFFFu) >> (24 - n);
        bitOffset += n;
        readPointer += bitOffset >> 3;
        bitOffset &= 7;
        return value;
    }

    void skipBits(int n) noexcept;

    MP3Frame frame;
    VBRTagData vbrTag;
    zet::InputStream& byteSource;
    int vbrFrameCount = 0;
    int headerCount = 0;
    bool vbrTagFound = false;
    bool frameCutShort = false;
    bool headerDone = false;
    bool sideInfoDone = false;
    bool dataDone = false;
    /** The next header found is the stream's first: it may be a VBR tag frame. */
    bool tagCheckPending = true;
    bool freeFormat = false;
    /** The frame before was free format and no junk came after it: its size without
        padding holds for the next frame too. */
    bool previousFreeFormat = false;
    int sideInfoBytes = 0;
    int mainDataBytes = 0;
    int currentFrameBytes = 0;
    int previousFrameBytes = -1;
    int freeFormatBytesNoPadding = 0;
    int activeBuffer = 0;
    unsigned char frameBuffers[2][BufferBytes] = {};
    unsigned char* readPointer = nullptr;
    int bitOffset = 0;
    /** Bytes of main data that the next frame's bit reservoir can reach; -1 after reset. */
    int reservoirBytes = -1;
    /** Mono frames were decoded since the last two-channel one. */
    bool secondChannelIdle = false;
    Layer3SideInfo layer3SideInfo = {};
    int synthesisOffset = 1;
    bool wideVectors = false;
    /** Layer III overlap-add halves per channel, by [time slot][sub-band]. */
    float overlapBuffers[2][18][32] = {};
    /** Synthesis history per channel: two rings of 16 columns of 17 rows. */
    float synthesisBuffers[2][2][16 * 17] = {};
    float hybridInput[2][32][18] = {};
    float hybridOutput[2][18][32] = {};
    std::vector<long long> framePositions;
};

} // namespace MP3Decoder
