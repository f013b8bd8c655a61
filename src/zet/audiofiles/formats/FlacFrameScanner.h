#pragma once

#include <optional>
#include <vector>

namespace zet
{

class InputStream;

/** Counts the frames (samples per channel) of a native FLAC stream from its frame headers
    and checksums, without decoding a sample: at the speed the bytes can be read. It vouches
    only for a stream whose metadata blocks fit the file and in which every byte after them
    belongs to a frame whose header CRC-8 and frame CRC-16 check, that follows the frame
    before it and that agrees with the stream information (rate, channels, depth, block
    sizes). Anything else gives no count, and the caller counts by decoding; a frame that
    checks out in another format than the stream information's is told as a change. */
class FlacFrameScanner
{
public:
    /** Where a FLAC stream's "fLaC" marker would start: after an ID3v2 tag, or at 0. The
        stream is left after the bytes looked at. */
    static long long StreamStart(InputStream& input);

    /** The frames input holds, or nothing when the scan cannot vouch for every byte. The
        stream's position is left anywhere. */
    static std::optional<long long> CountFrames(InputStream& input);

    /** A frame whose format differs from the stream information's, where every frame
        before it checks out: what changes, from what to what, at which sample. */
    struct FormatChange
    {
        enum class Field
        {
            sampleRate,
            bitsPerSample,
            channels
        };
        Field field = Field::sampleRate;
        long long from = 0;
        long long to = 0;
        long long atSample = 0;
    };
    struct Scan
    {
        /** As CountFrames gives them. */
        std::optional<long long> frames;
        /** The first change of format, where the scan reached one; it then counts nothing. */
        std::optional<FormatChange> formatChange;
    };
    /** The frames counted, or the change of format that stopped the count. */
    static Scan ScanFrames(InputStream& input);

private:
    struct StreamInfo
    {
        int minBlockSize = 0;
        int maxBlockSize = 0;
        int sampleRate = 0;
        int channels = 0;
        int bitsPerSample = 0;
    };

    struct FrameHeader
    {
        int blockSize = 0;
        /** The frame's number in a stream of fixed block sizes, its first sample's otherwise. */
        long long number = 0;
        bool variableBlockSize = false;
        int length = 0;
        int sampleRate = 0;
        int channels = 0;
        int bitsPerSample = 0;
    };

    explicit FlacFrameScanner(InputStream& input);

    /** Reads the marker and the metadata blocks; true when the frames follow at position. */
    bool readMetadata();
    std::optional<long long> countFrames();
    /** The change from the stream information's format to the frame's, starting at atSample. */
    std::optional<FormatChange> changeOf(FrameHeader const& frame, long long atSample) const;
    /** The header of a frame at bytes, which holds available of them; nothing when it is no
        valid frame header of this stream. */
    std::optional<FrameHeader> parseHeader(unsigned char const* bytes, long long available) const;
    /** The most bytes a frame of blockSize samples may take before the scan stops trusting it. */
    long long frameSizeLimit(int blockSize) const;
    /** Reads more of the stream into the window, keeping its bytes from keepFrom on; false
        at the stream's end. */
    bool refill(long long keepFrom);

    InputStream& input;
    long long fileLength = 0;
    /** Where the first frame starts. */
    long long position = 0;
    StreamInfo info;
    /** Bytes of the stream from windowStart on, windowLength of them read. */
    std::vector<unsigned char> window;
    long long windowStart = 0;
    long long windowLength = 0;
    std::optional<FormatChange> formatChange;
};

} // namespace zet
