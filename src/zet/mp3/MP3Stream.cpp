#include "zet/mp3/MP3Stream.h"

#include "zet/files/InputStream.h"
#include "zet/utils/Allocation.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace MP3Decoder
{
namespace
{
int constexpr SearchLimit = 32768;

/** Emphasis 2 is reserved: such a header is taken only where the previous frame ends,
    since conformance streams carry it, but never found by searching through junk. */
bool isAcceptableHeader(unsigned int header, bool followsFrame)
{
    return header >= 0xFFE00000u                      // sync
           && ((header >> 17) & 3) != 0               // layer
           && ((header & 3) != 2 || followsFrame)     // emphasis
           && ((header >> 12) & 15) != 15             // bit rate
           && ((header >> 10) & 3) != 3;              // sampling frequency
}

MP3Frame decoded(unsigned int header)
{
    MP3Frame candidate;
    candidate.decodeHeader(header);
    return candidate;
}

bool hasSameFormat(MP3Frame const& candidate, MP3Frame const& frame)
{
    return candidate.lsf == frame.lsf && candidate.mpeg25 == frame.mpeg25 &&
           candidate.sampleRateIndex == frame.sampleRateIndex;
}

bool isFreeFormatHeaderOf(unsigned int header, MP3Frame const& frame)
{
    MP3Frame const candidate = decoded(header);
    return isAcceptableHeader(header, true) && candidate.bitrateIndex == 0 && candidate.layer == frame.layer &&
           hasSameFormat(candidate, frame);
}

unsigned int bigEndianWord(unsigned char const* bytes)
{
    return static_cast<unsigned int>(bytes[0]) << 24 | static_cast<unsigned int>(bytes[1]) << 16 |
           static_cast<unsigned int>(bytes[2]) << 8 | bytes[3];
}

/** Bytes after the header that come before any main data: the CRC word, and in Layer III the
    side information. */
int sideInfoBytesOf(MP3Frame const& frame)
{
    int const sideInfo = frame.layer != 3 ? 0 : frame.lsf == 0 ? (frame.numChannels == 1 ? 17 : 32)
                                                               : (frame.numChannels == 1 ? 9 : 17);
    return sideInfo + (frame.hasCrc ? 2 : 0);
}
} // namespace

MP3Stream::MP3Stream(zet::InputStream& source) : byteSource(source)
{
    allowWideVectors(true);
    reset();
}

void MP3Stream::allowWideVectors(bool allowed) noexcept
{
    // Needed where this runs in a static constructor, before the runtime has read the processor.
    __builtin_cpu_init();
    wideVectors = allowed && __builtin_cpu_supports("avx2");
}

bool MP3Stream::startsFrameAfterJunk(long long position, unsigned int header)
{
    MP3Frame const candidate = decoded(header);
    bool const freeFormatCandidate = candidate.frameSize <= 0;
    // Once the stream has frames, one found in junk is of their kind.
    if (frame.layer != 0 && (!hasSameFormat(candidate, frame) || freeFormatCandidate != (frame.bitrateIndex == 0)))
        return false;
    long long const resumeAt = byteSource.GetPosition();
    bool followed = false;
    if (freeFormatCandidate)
    {
        byteSource.SetPosition(position + 4);
        followed = findFreeFormatEnd(candidate).confirmed;
    }
    else
    {
        long long const next = position + 4 + candidate.frameSize;
        followed = next == byteSource.GetTotalLength();
        unsigned char bytes[4];
        if (!followed && byteSource.SetPosition(next) && byteSource.Read(bytes, 4) == 4)
        {
            unsigned int const following = bigEndianWord(bytes);
            MP3Frame const nextFrame = decoded(following);
            followed = isAcceptableHeader(following, true) && nextFrame.layer == candidate.layer &&
                       hasSameFormat(nextFrame, candidate);
        }
    }
    byteSource.SetPosition(resumeAt);
    return followed;
}

void MP3Stream::reset()
{
    headerDone = sideInfoDone = dataDone = false;
    freeFormat = previousFreeFormat = false;
    bitOffset = 0;
    sideInfoBytes = mainDataBytes = currentFrameBytes = freeFormatBytesNoPadding = 0;
    activeBuffer = 0;
    previousFrameBytes = -1;
    readPointer = reserveEnd(0);
    synthesisOffset = 1;
    std::memset(frameBuffers, 0, sizeof(frameBuffers));
    std::memset(synthesisBuffers, 0, sizeof(synthesisBuffers));
    reservoirBytes = -1;
    secondChannelIdle = false;
    layer3SideInfo = {};
    std::memset(overlapBuffers, 0, sizeof(overlapBuffers));
}

void MP3Stream::recordHeader(long long position)
{
    if (headerCount % 4 == 0)
    {
        auto const index = static_cast<unsigned long>(headerCount / 4);
        if (index >= framePositions.size())
            zet::ResizeVector(framePositions, index + 1);
        framePositions[index] = position;
    }
    ++headerCount;
}

int MP3Stream::scanForNextFrameHeader()
{
    long long const start = byteSource.GetPosition();
    // A stream must show its first frame soon; once it has frames, junk of any length
    // between them is passed over.
    long long const limit = frame.layer == 0 ? start + SearchLimit : std::numeric_limits<long long>::max();
    unsigned int window = 0;
    int result = -1;
    for (int bytesRead = 0; byteSource.GetPosition() <= limit; ++bytesRead)
    {
        unsigned char byte = 0;
        if (byteSource.Read(&byte, 1) < 1)
            break;
        window = (window << 8) | byte;
        if (bytesRead < 3)
            continue;
        bool const followsFrame = bytesRead == 3 && frame.layer != 0 && hasSameFormat(decoded(window), frame);
        if (!isAcceptableHeader(window, followsFrame))
            continue;
        int const layer = 4 - static_cast<int>((window >> 17) & 3);
        if (frame.layer >= 1 && layer != frame.layer)
            continue;
        // Where the previous frame ends a header is taken as it is; one found in junk only
        // when another frame of its kind follows it, since sync patterns abound in junk.
        if (bytesRead > 3 && !startsFrameAfterJunk(start + bytesRead - 3, window))
            continue;
        result = bytesRead - 3;
        break;
    }
    if (result >= 0)
        recordHeader(start + result);
    byteSource.SetPosition(start);
    return result;
}

MP3Stream::FreeFormatEnd MP3Stream::findFreeFormatEnd(MP3Frame const& header)
{
    long long const start = byteSource.GetPosition();
    unsigned char bytes[MaxFrameBytes + 4];
    long long const held = std::max(0LL, byteSource.Read(bytes, sizeof(bytes)));
    int const padding = header.paddingBytes();
    FreeFormatEnd end;
    for (int distance = sideInfoBytesOf(header) + padding; distance + 4 <= held; ++distance)
    {
        if (!isFreeFormatHeaderOf(bigEndianWord(bytes + distance), header))
            continue;
        // Every free-format frame of a stream has one size, but for its padding.
        int const bytesWithoutPadding = distance - padding;
        if (continuesFreeFormatFrames(start + distance, bytesWithoutPadding, header))
        {
            end = {bytesWithoutPadding, true};
            break;
        }
        if (end.bytes < 0)
            end.bytes = bytesWithoutPadding;
    }
    byteSource.SetPosition(start);
    return end;
}

bool MP3Stream::continuesFreeFormatFrames(long long position, int bytesWithoutPadding, MP3Frame const& header)
{
    long long const total = byteSource.GetTotalLength();
    // A sync pattern halfway through a frame is followed by a header where the frame ends:
    // one frame more shows it.
    for (int frames = 0; frames < 3; ++frames)
    {
        unsigned char bytes[4];
        if (position == total)
            return true;
        if (!byteSource.SetPosition(position) || byteSource.Read(bytes, 4) != 4)
            return false;
        unsigned int const word = bigEndianWord(bytes);
        if (!isFreeFormatHeaderOf(word, header))
            return false;
        position += 4 + bytesWithoutPadding + decoded(word).paddingBytes();
    }
    return true;
}

int MP3Stream::measureFreeFormatFrame(MP3Frame const& header)
{
    FreeFormatEnd const end = findFreeFormatEnd(header);
    if (end.bytes >= 0)
        return end.bytes;
    // No frame of its kind follows: this one runs to the end of the source, as far as a frame can.
    long long const left = byteSource.GetTotalLength() - byteSource.GetPosition();
    return std::max(0, static_cast<int>(std::clamp<long long>(left, 0, MaxFrameBytes)) - header.paddingBytes());
}

long long MP3Stream::findVbrTagFrameEnd(long long position, VBRTagData& tag)
{
    long long const resumeAt = byteSource.GetPosition();
    unsigned char bytes[VBRTagData::BytesNeeded] = {};
    byteSource.SetPosition(position);
    byteSource.Read(bytes, sizeof(bytes)); // a probe: a short frame is no tag
    long long end = -1;
    if (tag.read(bytes))
    {
        MP3Frame const header = decoded(bigEndianWord(bytes));
        // A free-format tag frame ends where the audio frames begin.
        if (header.bitrateIndex == 0)
        {
            byteSource.SetPosition(position + 4);
            end = position + 4 + measureFreeFormatFrame(header) + header.paddingBytes();
        }
        else
        {
            end = position + std::max(1, tag.tagFrameSize);
        }
    }
    byteSource.SetPosition(resumeAt);
    return end;
}

long long MP3Stream::readFromSource(unsigned char* destination, long long numBytes)
{
    if (numBytes <= 0)
        return 0;
    long long const got = std::max(0LL, byteSource.Read(destination, numBytes));
    if (got < numBytes)
    {
        // Bytes the source does not hold read as zeros, never as what an earlier frame left.
        std::memset(destination + got, 0, static_cast<std::size_t>(numBytes - got));
        frameCutShort = true;
    }
    return got;
}

int MP3Stream::joinedStereoBound(int noJoinBound) const
{
    // Joint stereo codes the sub-bands from the bound up once for both channels.
    return frame.mode == MP3Frame::JointStereo ? std::min(4 * frame.modeExtension + 4, noJoinBound) : noJoinBound;
}

void MP3Stream::skipBits(int n) noexcept
{
    unsigned char const* const end = frameBuffers[activeBuffer] + BufferBytes;
    long long const bits = static_cast<long long>(bitOffset) + n;
    readPointer += std::min<long long>(bits >> 3, end - readPointer);
    bitOffset = static_cast<int>(bits & 7);
}

int MP3Stream::decodeNextBlock(float* left, float* right, int& samplesDone)
{
    frameCutShort = false;
    if (!headerDone)
    {
        int const result = readHeader();
        if (result != 0)
            return result;
    }
    if (!sideInfoDone)
        readSideInfo();

    if (!dataDone)
    {
        readData(left, right, samplesDone);
        return 0;
    }
    readTail();
    return 1;
}

int MP3Stream::readHeader()
{
    int const distance = scanForNextFrameHeader();
    if (distance < 0)
        return -1;

    // Only a stream's very first frame can be its tag; one further on begins a joined
    // file and is decoded as the frame it also is.
    if (tagCheckPending)
    {
        tagCheckPending = false;
        if (skipVbrTagFrame(distance))
            return 1;
    }

    if (distance > 0)
        skipJunk(distance);

    frame.decodeHeader(static_cast<unsigned int>(byteSource.ReadIntBigEndian()));
    headerDone = true;
    freeFormat = frame.frameSize == 0;
    // A free-format stream is measured at its first frame, after a reset and after junk;
    // its frames keep that size, but for their padding.
    if (freeFormat && !previousFreeFormat)
        freeFormatBytesNoPadding = measureFreeFormatFrame(frame);
    currentFrameBytes = freeFormat ? freeFormatBytesNoPadding + frame.paddingBytes() : frame.frameSize;
    sideInfoBytes = sideInfoBytesOf(frame);

    activeBuffer = 1 - activeBuffer;
    readPointer = reserveEnd(activeBuffer);
    bitOffset = 0;

    return previousFrameBytes == -1 ? 1 : 0;
}

bool MP3Stream::skipVbrTagFrame(int headerDistance)
{
    long long const end = findVbrTagFrameEnd(byteSource.GetPosition() + headerDistance, vbrTag);
    vbrTagFound = end >= 0;
    if (!vbrTagFound)
        return false;
    vbrFrameCount = vbrTag.frameCount;
    byteSource.SetPosition(end);
    return true;
}

void MP3Stream::skipJunk(int numBytes)
{
    previousFreeFormat = false;
    byteSource.SkipNextBytes(numBytes);
    // Junk is no frame's main data: a frame whose bit reservoir reaches back into it cannot be
    // decoded, and gives silence as one whose reservoir reaches before the first frame.
    reservoirBytes = std::min(reservoirBytes, 0);
}

void MP3Stream::readSideInfo()
{
    if (frame.layer == 3)
    {
        readFromSource(readPointer, sideInfoBytes);
        if (frame.hasCrc)
            skipBits(16);
        if (frame.lsf == 0)
            getLayer3SideInfo1(frame.numChannels, frame.usesMidSide(), frame.sampleRateIndex);
        else
            getLayer3SideInfo2(frame.numChannels, frame.usesMidSide(), frame.sampleRateIndex);
        // Only the main data past what earlier frames hold lies in this frame.
        int bits = -8 * layer3SideInfo.main_data_begin;
        for (int granule = 0; granule < (frame.lsf ? 1 : 2); ++granule)
            for (int channel = 0; channel < frame.numChannels; ++channel)
                bits += layer3SideInfo.ch[channel][granule].part2_3_length;
        mainDataBytes = std::clamp((bits + 7) / 8, 0, std::max(0, currentFrameBytes - sideInfoBytes));
    }
    else
    {
        sideInfoBytes = 0;
        mainDataBytes = std::clamp(currentFrameBytes, 0, MaxFrameBytes);
    }
    sideInfoDone = true;
}

void MP3Stream::followChannelCount()
{
    if (frame.numChannels == 1)
    {
        secondChannelIdle = true;
        return;
    }
    // A second channel that begins after mono frames starts from silence, as the reference
    // decoder's does: nothing of an earlier stereo passage, nor of the mono signal, leaks in.
    if (secondChannelIdle)
    {
        std::memset(overlapBuffers[1], 0, sizeof(overlapBuffers[1]));
        std::memset(synthesisBuffers[1], 0, sizeof(synthesisBuffers[1]));
        secondChannelIdle = false;
    }
}

void MP3Stream::readData(float* left, float* right, int& samplesDone)
{
    unsigned char* const data = reserveEnd(activeBuffer) + sideInfoBytes;
    readFromSource(data, mainDataBytes);
    if (left != nullptr)
    {
        followChannelCount();
        if (frame.layer != 3 && frame.hasCrc)
            skipBits(16);
        if (frame.layer == 1)
            decodeLayer1Frame(left, right, samplesDone);
        else if (frame.layer == 2)
            decodeLayer2Frame(left, right, samplesDone);
    }
    if (frame.layer == 3)
    {
        bool const decodable = takeReservoir();
        if (left != nullptr)
        {
            if (decodable)
                decodeLayer3Frame(left, right, samplesDone);
            else
                writeSilence(left, right, samplesDone, frame.lsf ? 576 : 1152);
        }
    }
    readPointer = data + mainDataBytes;
    dataDone = true;
}

void MP3Stream::readTail()
{
    int rest = currentFrameBytes - sideInfoBytes - mainDataBytes;
    if (rest > 0)
    {
        // Only the last bytes of a frame can be reached by the next one's bit reservoir.
        if (rest > BufferReserve)
        {
            byteSource.SkipNextBytes(rest - BufferReserve);
            currentFrameBytes -= rest - BufferReserve;
            rest = BufferReserve;
        }
        readFromSource(readPointer, rest);
        readPointer += rest;
    }
    if (frame.layer == 3)
        reservoirBytes = std::min(reservoirBytes + std::max(0, rest), BufferReserve);
    previousFrameBytes = currentFrameBytes;
    previousFreeFormat = freeFormat;
    currentFrameBytes = 0;
    headerDone = sideInfoDone = dataDone = false;
}

} // namespace MP3Decoder
