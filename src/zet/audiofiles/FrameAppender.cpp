/*
 * Writes a writer's packed frames to its file in pieces and keeps the writer's data byte count and
 * frame length current. Append asks nextPiece where each write should end, so that pieces end on
 * writeUnit boundaries. A lone frame tail past such a boundary is held back in heldBack. Before a
 * piece would leave the header more than GetFramesBetweenHeaderUpdates frames behind, Append calls
 * the writer's header callback. reserveRoomFor sets disk space aside ahead of each piece. Settle
 * must run once no more frames come, to write the bytes still held back.
 */
#include "zet/audiofiles/FrameAppender.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zet
{
namespace
{
// The most data that may lie past what the header on disk describes.
constexpr unsigned long long maxBytesBehindHeader = 64ULL << 20;
// Disk space set aside ahead of the writes at a time.
constexpr unsigned long long reserveStep = 2ULL << 20;
} // namespace

FrameAppender::FrameAppender(FileWriter& file, AudioFilesMetadata& description, unsigned long long& dataBytes,
                             std::function<bool()> writeHeader)
    : file(file), description(description), dataBytes(dataBytes), writeHeader(std::move(writeHeader))
{
}

unsigned long long FrameAppender::frameBytes() const
{
    // For example, 2 channels of 24 bits give 6 bytes. 1ULL makes the product 64-bit before the
    // division.
    return static_cast<unsigned int>(description.numChannels) * 1ULL *
           static_cast<unsigned int>(description.bitsPerSample) / 8;
}

unsigned long long FrameAppender::GetFramesBetweenHeaderUpdates() const
{
    auto const oneSecond = static_cast<unsigned long long>(description.sampleRate);
    // At 48000 Hz with 6-byte frames: min(48000, 64 MiB / 6) = 48000 frames. A zero rate gives 1,
    // so the header is refreshed for every frame.
    return std::max(1ULL, std::min(oneSecond, maxBytesBehindHeader / std::max(frameBytes(), 1ULL)));
}

bool FrameAppender::Append(char const* frames, unsigned long long numFrames)
{
    unsigned long long const bytesPerFrame = frameBytes();
    unsigned long long const maxFramesBehindHeader = GetFramesBetweenHeaderUpdates();
    char const* data = frames;
    // Bytes held back from an earlier call are not in left; nextPiece counts them ahead of it.
    unsigned long long left = numFrames * bytesPerFrame;
    while (left > 0)
    {
        unsigned long long const dataEnd = file.GetPosition();
        unsigned long long const piece = nextPiece(dataEnd, heldBytes + left, maxFramesBehindHeader * bytesPerFrame);
        if (piece == 0)
        {
            // Reached only with fewer bytes than one frame, so one frame of room holds them.
            heldBack.EnsureSize(static_cast<unsigned long>(bytesPerFrame), false);
            std::memcpy(heldBack.GetData(), data, left);
            heldBytes = left;
            heldAt = dataEnd;
            return true;
        }
        // Each piece after the header update it needs: the header never lags further.
        unsigned long long const framesAfter = (dataBytes + piece) / bytesPerFrame;
        // For example, with 48000 frames in the header and a maximum lag of 48000, a piece that
        // brings the total to 96001 frames first rewrites the header for the frames already
        // written.
        if (framesAfter - static_cast<unsigned long long>(framesInHeader) > maxFramesBehindHeader && !RefreshHeader())
            return false;
        reserveRoomFor(dataEnd, piece);
        // The piece starts with the held bytes, so only the rest of it comes from the caller's
        // data.
        unsigned long long const fromData = piece - heldBytes;
        if (!file.Write(heldBack.GetData(), heldBytes, data, fromData))
        {
            file.Truncate(dataEnd); // the part of the piece that was written
            return false;
        }
        heldBytes = 0;
        dataBytes += piece;
        // Only whole frames are counted: 13 bytes of 6-byte frames give 2.
        description.lengthInSamples = static_cast<long long>(dataBytes / bytesPerFrame);
        data += fromData;
        left -= fromData;
    }
    return true;
}

unsigned long long FrameAppender::nextPiece(unsigned long long dataEnd, unsigned long long available,
                                            unsigned long long maxPieceBytes) const
{
    unsigned long long const reach = std::min(available, maxPieceBytes);
    if (writeUnit == 0)
        return reach;
    // For example, with unit 4096, dataEnd 4000 and reach 6000: (10000 / 4096) * 4096 = 8192, so
    // the piece is 4192 bytes and ends on a unit boundary.
    unsigned long long const unitEnd = (dataEnd + reach) / writeUnit * writeUnit;
    if (unitEnd > dataEnd)
        return unitEnd - dataEnd;
    // When no unit end lies within reach, everything is written, unless the file sits on a
    // boundary and less than a frame is left; that tail is then held back.
    bool const onlyTheEndOfAFrame = dataEnd % writeUnit == 0 && available < frameBytes();
    return onlyTheEndOfAFrame ? 0 : reach;
}

bool FrameAppender::Settle()
{
    if (heldBytes == 0)
        return true;
    // heldBytes is cleared before the write, so a second Settle does nothing whatever the outcome.
    unsigned long long const count = std::exchange(heldBytes, 0);
    // The held bytes go where the data ended when they were held back.
    if (file.SetPosition(heldAt) && file.Write(heldBack.GetData(), count))
    {
        dataBytes += count;
        description.lengthInSamples = static_cast<long long>(dataBytes / frameBytes());
        return true;
    }
    // The file keeps its whole frames: completing it cuts the rest.
    dataBytes -= dataBytes % frameBytes();
    return false;
}

bool FrameAppender::RefreshHeader()
{
    if (!writeHeader())
        return false;
    // The count changes only once the header write has succeeded.
    framesInHeader = description.lengthInSamples;
    return true;
}

void FrameAppender::reserveRoomFor(unsigned long long position, unsigned long long bytes)
{
    auto const framesTaken = static_cast<unsigned long long>(description.lengthInSamples);
    // Nothing to do after a failed Reserve, inside space already set aside, or when no frames are
    // still expected, which includes ExpectFrames never being called.
    if (!reserving || position + bytes <= reservedEnd || expectedFrames <= framesTaken)
        return;
    // In steps, so that a killed run leaves little set aside past the end of its outputs.
    unsigned long long const from = std::max(position, reservedEnd);
    unsigned long long const expectedEnd = position + (expectedFrames - framesTaken) * frameBytes();
    // For example, with from = position = 4 MiB, bytes = 1 MiB and expectedEnd = 5 MiB: min(max(2
    // MiB, 1 MiB), 1 MiB) = 1 MiB, so nothing is set aside past the expected end.
    unsigned long long const length = std::min(std::max(reserveStep, position + bytes - from), expectedEnd - from);
    // A single failed Reserve stops reserving for the rest of the file.
    reserving = length == 0 || file.Reserve(from, length);
    reservedEnd = from + length;
}

} // namespace zet
