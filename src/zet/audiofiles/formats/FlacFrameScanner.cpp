#include "zet/audiofiles/formats/FlacFrameScanner.h"

#include "zet/files/InputStream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace zet
{
namespace
{
constexpr long long windowSize = 1 << 20;
/** Sync and codes (4 bytes), a number of up to 7 bytes, block size and rate of up to 2
    each, CRC-8. */
constexpr long long maxHeaderLength = 16;
constexpr long long crc16Length = 2;

/** The frame checksum, CRC-16 with polynomial 0x8005, most significant bit first, taken
    eight bytes a step: table k holds a byte's checksum followed by k zero bytes. */
struct Crc16Tables
{
    std::array<std::array<std::uint16_t, 256>, 8> table{};

    constexpr Crc16Tables()
    {
        for (unsigned int byte = 0; byte < 256; ++byte)
        {
            unsigned int crc = byte << 8;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;
            table[0][byte] = static_cast<std::uint16_t>(crc);
        }
        for (std::size_t k = 1; k < table.size(); ++k)
            for (unsigned int byte = 0; byte < 256; ++byte)
            {
                unsigned int const previous = table[k - 1][byte];
                table[k][byte] = static_cast<std::uint16_t>((previous << 8) ^ table[0][previous >> 8]);
            }
    }
};

constexpr Crc16Tables crc16Tables;

std::uint16_t updateCrc16(std::uint16_t crc, unsigned char const* bytes, long long count)
{
    auto const& t = crc16Tables.table;
    for (; count >= 8; bytes += 8, count -= 8)
        crc = t[7][bytes[0] ^ (crc >> 8)] ^ t[6][bytes[1] ^ (crc & 0xFF)] ^ t[5][bytes[2]] ^ t[4][bytes[3]] ^
              t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    for (; count > 0; ++bytes, --count)
        crc = static_cast<std::uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *bytes]);
    return crc;
}

/** The header checksum, CRC-8 with polynomial 0x07; a header is a few bytes. */
unsigned char crc8(unsigned char const* bytes, long long count)
{
    unsigned int crc = 0;
    for (long long i = 0; i < count; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) != 0 ? ((crc << 1) ^ 0x07) & 0xFF : (crc << 1) & 0xFF;
    }
    return static_cast<unsigned char>(crc);
}

/** Rates of the frame header's codes 1 to 11. */
constexpr int codedRates[] = {88200, 176400, 192000, 8000, 16000, 22050, 24000, 32000, 44100, 48000, 96000};
/** Depths of the frame header's codes; 0 takes the stream's, -1 is a reserved code. */
constexpr int codedDepths[] = {0, 8, 12, -1, 16, 20, 24, 32};
} // namespace

long long FlacFrameScanner::StreamStart(InputStream& input)
{
    constexpr long long id3HeaderSize = 10;
    constexpr unsigned char footerFlag = 0x10;
    unsigned char header[id3HeaderSize];
    input.SetPosition(0);
    if (input.ReadFully(header, id3HeaderSize) != id3HeaderSize || header[0] != 'I' || header[1] != 'D' ||
        header[2] != '3')
        return 0;
    // Four bytes of seven bits each.
    long long size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (header[i] & 0x7F);
    return id3HeaderSize + size + ((header[5] & footerFlag) != 0 ? id3HeaderSize : 0);
}

std::optional<long long> FlacFrameScanner::CountFrames(InputStream& input)
{
    return FlacFrameScanner(input).countFrames();
}

FlacFrameScanner::Scan FlacFrameScanner::ScanFrames(InputStream& input)
{
    FlacFrameScanner scanner(input);
    Scan scan;
    scan.frames = scanner.countFrames();
    scan.formatChange = scanner.formatChange;
    return scan;
}

std::optional<FlacFrameScanner::FormatChange> FlacFrameScanner::changeOf(FrameHeader const& frame,
                                                                         long long atSample) const
{
    using Field = FormatChange::Field;
    if (frame.sampleRate != info.sampleRate)
        return FormatChange{Field::sampleRate, info.sampleRate, frame.sampleRate, atSample};
    if (frame.bitsPerSample != info.bitsPerSample)
        return FormatChange{Field::bitsPerSample, info.bitsPerSample, frame.bitsPerSample, atSample};
    if (frame.channels != info.channels)
        return FormatChange{Field::channels, info.channels, frame.channels, atSample};
    return std::nullopt;
}

FlacFrameScanner::FlacFrameScanner(InputStream& input_) : input(input_), fileLength(input_.GetTotalLength()) {}

bool FlacFrameScanner::readMetadata()
{
    constexpr long long markerLength = 4;
    constexpr long long blockHeaderLength = 4;
    constexpr long long streamInfoLength = 34;
    constexpr int lastBlockFlag = 0x80;
    constexpr int streamInfoType = 0;
    constexpr int lastDefinedType = 6; // a picture
    long long at = StreamStart(input);
    unsigned char marker[markerLength];
    if (!input.SetPosition(at) || input.ReadFully(marker, markerLength) != markerLength ||
        std::memcmp(marker, "fLaC", markerLength) != 0)
        return false;
    at += markerLength;
    for (bool first = true, last = false; !last; first = false)
    {
        unsigned char header[blockHeaderLength];
        if (input.ReadFully(header, blockHeaderLength) != blockHeaderLength)
            return false;
        last = (header[0] & lastBlockFlag) != 0;
        int const type = header[0] & ~lastBlockFlag;
        long long const length = header[1] << 16 | header[2] << 8 | header[3];
        at += blockHeaderLength;
        // The stream information comes first and once; blocks of undefined types are not
        // vouched for.
        bool const isStreamInfo = type == streamInfoType;
        if (isStreamInfo != first || type > lastDefinedType || length > fileLength - at)
            return false;
        if (isStreamInfo)
        {
            unsigned char bytes[streamInfoLength];
            if (length != streamInfoLength || input.ReadFully(bytes, streamInfoLength) != streamInfoLength)
                return false;
            info.minBlockSize = bytes[0] << 8 | bytes[1];
            info.maxBlockSize = bytes[2] << 8 | bytes[3];
            info.sampleRate = bytes[10] << 12 | bytes[11] << 4 | bytes[12] >> 4;
            info.channels = ((bytes[12] >> 1) & 7) + 1;
            info.bitsPerSample = ((bytes[12] & 1) << 4 | bytes[13] >> 4) + 1;
        }
        at += length;
        if (!input.SetPosition(at))
            return false;
    }
    position = at;
    constexpr int smallestBlockSize = 16;
    return info.minBlockSize >= smallestBlockSize && info.maxBlockSize >= info.minBlockSize && info.sampleRate > 0;
}

std::optional<FlacFrameScanner::FrameHeader> FlacFrameScanner::parseHeader(unsigned char const* bytes,
                                                                           long long available) const
{
    // Sync code, a reserved 0 bit and the blocking strategy; block size and rate codes;
    // channel assignment, depth code and a reserved 0 bit.
    constexpr long long codesLength = 4;
    if (available < codesLength || bytes[0] != 0xFF || (bytes[1] & 0xFE) != 0xF8 || (bytes[3] & 1) != 0)
        return std::nullopt;
    FrameHeader header;
    header.variableBlockSize = (bytes[1] & 1) != 0;
    int const blockSizeCode = bytes[2] >> 4;
    int const rateCode = bytes[2] & 0x0F;
    int const channelCode = bytes[3] >> 4;
    // Assignments 8 to 10 code a stereo pair together; those above are reserved.
    int const channels = channelCode < 8 ? channelCode + 1 : channelCode <= 10 ? 2 : 0;
    int const depth = codedDepths[(bytes[3] >> 1) & 7];
    if (blockSizeCode == 0 || rateCode == 15 || channels == 0 || depth < 0)
        return std::nullopt;
    header.channels = channels;
    header.bitsPerSample = depth != 0 ? depth : info.bitsPerSample;

    // The number, in UTF-8's coding stretched to 7 bytes (36 bits) for sample numbers and
    // 6 (31 bits) for frame numbers.
    long long at = codesLength;
    if (at >= available)
        return std::nullopt;
    int const lead = bytes[at++];
    int const leadingOnes = std::countl_one(static_cast<unsigned char>(lead));
    int const maxLength = header.variableBlockSize ? 7 : 6;
    if (leadingOnes == 1 || leadingOnes > maxLength || at + leadingOnes > available)
        return std::nullopt;
    header.number = leadingOnes == 0 ? lead : lead & (0xFF >> (leadingOnes + 1));
    for (int i = 1; i < leadingOnes; ++i)
    {
        int const next = bytes[at++];
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        header.number = header.number << 6 | (next & 0x3F);
    }

    // Block sizes and rates that do not fit their code follow, big-endian.
    long long const extraLength = (blockSizeCode == 6 ? 1 : blockSizeCode == 7 ? 2 : 0) +
                                  (rateCode == 12 ? 1 : rateCode >= 13 ? 2 : 0);
    if (at + extraLength + 1 > available)
        return std::nullopt;
    auto const readField = [&](int length) {
        int value = 0;
        for (int i = 0; i < length; ++i)
            value = value << 8 | bytes[at++];
        return value;
    };
    if (blockSizeCode == 1)
        header.blockSize = 192;
    else if (blockSizeCode <= 5)
        header.blockSize = 576 << (blockSizeCode - 2);
    else if (blockSizeCode <= 7)
        header.blockSize = readField(blockSizeCode - 5) + 1;
    else
        header.blockSize = 256 << (blockSizeCode - 8);
    int rate = info.sampleRate;
    if (rateCode >= 1 && rateCode <= 11)
        rate = codedRates[rateCode - 1];
    else if (rateCode == 12)
        rate = readField(1) * 1000;
    else if (rateCode == 13)
        rate = readField(2);
    else if (rateCode == 14)
        rate = readField(2) * 10;
    if (header.blockSize > info.maxBlockSize || crc8(bytes, at) != bytes[at])
        return std::nullopt;
    header.sampleRate = rate;
    header.length = static_cast<int>(at + 1);
    return header;
}

long long FlacFrameScanner::frameSizeLimit(int blockSize) const
{
    // Every channel stored verbatim, a side channel one bit deeper, plus its subframe header
    // and wasted-bits count; twice that is more than any encoder writes.
    long long const bitsPerChannel = 8 + (info.bitsPerSample + 1) * (1LL + blockSize);
    return 2 * (maxHeaderLength + crc16Length + info.channels * (bitsPerChannel / 8 + 1));
}

bool FlacFrameScanner::refill(long long keepFrom)
{
    long long const kept = windowStart + windowLength - keepFrom;
    std::memmove(window.data(), window.data() + (keepFrom - windowStart), static_cast<std::size_t>(kept));
    windowStart = keepFrom;
    long long const wanted = static_cast<long long>(window.size()) - kept;
    long long const got = input.ReadFully(window.data() + kept, wanted);
    windowLength = kept + got;
    return got == wanted;
}

std::optional<long long> FlacFrameScanner::countFrames()
{
    if (!readMetadata())
        return std::nullopt;
    window.resize(windowSize);
    windowStart = position;
    windowLength = 0;
    bool atEnd = !refill(position);
    auto const bytesAt = [&](long long at) { return window.data() + (at - windowStart); };

    auto header = parseHeader(window.data(), windowLength);
    if (!header.has_value() || header->number != 0)
        return std::nullopt;
    // Every frame in another format than the stream information says.
    if ((formatChange = changeOf(*header, 0)))
        return std::nullopt;
    bool const variableBlockSize = header->variableBlockSize;
    int const fixedBlockSize = header->blockSize;
    unsigned char const secondSyncByte = variableBlockSize ? 0xF9 : 0xF8;
    long long framesBefore = 0; // samples per channel in the frames before this one
    long long frameNumber = 0;
    long long frameStart = position;
    // The checksum of the bytes from frameStart to checkedUpTo; 0 where a frame ends.
    std::uint16_t crc = 0;
    long long checkedUpTo = frameStart;
    long long searchFrom = frameStart + header->length;
    auto const checkUpTo = [&](long long at) {
        crc = updateCrc16(crc, bytesAt(checkedUpTo), at - checkedUpTo);
        checkedUpTo = at;
        return at - frameStart <= frameSizeLimit(header->blockSize);
    };
    // At least a header, a subframe header per channel and the checksum.
    auto const isWholeFrame = [&] {
        return crc == 0 && checkedUpTo - frameStart >= header->length + info.channels + crc16Length;
    };
    // All frames but the last hold the stream's block size, or, of variable sizes, at least
    // its smallest.
    auto const fitsBeforeTheLast = [&] {
        return variableBlockSize ? header->blockSize >= info.minBlockSize : header->blockSize == fixedBlockSize;
    };

    for (;;)
    {
        long long const windowEnd = windowStart + windowLength;
        // A candidate's header lies wholly in the window, unless the stream ends first.
        long long const searchEnd = atEnd ? windowEnd : windowEnd - maxHeaderLength + 1;
        auto const searched = static_cast<std::size_t>(std::max(searchEnd - searchFrom, 0LL));
        auto const* const found = static_cast<unsigned char const*>(
            searched > 0 ? std::memchr(bytesAt(searchFrom), 0xFF, searched) : nullptr);
        if (found == nullptr)
        {
            long long const checkEnd = std::max(searchEnd, checkedUpTo);
            if (!checkUpTo(checkEnd))
                return std::nullopt;
            if (atEnd)
            {
                // The last frame ends with the stream, no longer than those before.
                bool const fits = variableBlockSize || header->blockSize <= fixedBlockSize;
                if (!isWholeFrame() || !fits)
                    return std::nullopt;
                return framesBefore + header->blockSize;
            }
            searchFrom = std::max(searchFrom, checkEnd);
            atEnd = !refill(checkedUpTo);
            continue;
        }
        long long const candidate = windowStart + (found - window.data());
        searchFrom = candidate + 1;
        if (candidate + 1 >= windowEnd || found[1] != secondSyncByte)
            continue;
        if (!checkUpTo(candidate))
            return std::nullopt;
        if (!isWholeFrame())
            continue;
        auto const next = parseHeader(found, windowEnd - candidate);
        if (!next.has_value())
            continue;
        // A frame in another format, where the frame before closes: whatever its number, the
        // stream changes there.
        if ((formatChange = changeOf(*next, framesBefore + header->blockSize)))
            return std::nullopt;
        // A valid header where a frame's checksum closes: the next frame, or a stream that
        // is not as it should be.
        long long const expected = variableBlockSize ? framesBefore + header->blockSize : frameNumber + 1;
        if (next->variableBlockSize != variableBlockSize || next->number != expected || !fitsBeforeTheLast())
            return std::nullopt;
        framesBefore += header->blockSize;
        ++frameNumber;
        header = next;
        frameStart = candidate;
        searchFrom = candidate + header->length;
    }
}

} // namespace zet
