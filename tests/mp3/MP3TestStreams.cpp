/*
 * Helpers for the MP3 tests: they load stream bytes from the test data directory, run a byte
 * buffer through an MP3Stream over a MemoryInputStream and collect its samples per channel, and
 * cut a stream into frames, join them back, or build a frame from a header word. splitFrames and
 * makeFrame both size frames with MP3Frame::decodeHeader, so a frame is its four header bytes plus
 * frameSize.
 */
#include "mp3/MP3TestStreams.h"

#include "support/MemoryInputStream.h"
#include "zet/mp3/MP3Frame.h"
#include "zet/mp3/MP3Stream.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace mp3test
{
using zet::test::MemoryInputStream;

std::vector<unsigned char> readFile(std::string const& path)
{
    // Binary mode keeps the bytes unchanged; a file that cannot be opened throws instead of giving
    // an empty buffer.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string dataPath(std::string const& name)
{
    return std::string(ZET_TEST_DATA_DIR) + "/mp3/" + name;
}

Decoded decodeAll(std::vector<unsigned char> const& bytes, bool wideVectors)
{
    MemoryInputStream source(bytes);
    auto stream = std::make_unique<MP3Decoder::MP3Stream>(source);
    stream->allowWideVectors(wideVectors);
    Decoded result;
    float left[1152];
    float right[1152];
    // Every step either reads bytes or ends the stream, so this many steps always suffice.
    long long const stepLimit = 4 * static_cast<long long>(bytes.size()) + 16;
    for (long long step = 0; step < stepLimit; ++step)
    {
        int samplesDone = 0;
        int const status = stream->decodeNextBlock(left, right, samplesDone);
        // A negative status ends the stream; if the step limit runs out first, ended stays false.
        if (status < 0)
        {
            result.ended = true;
            break;
        }
        // Only status 0 counts as a decoded frame, but samples are appended for any non-negative
        // status.
        if (status == 0)
            ++result.framesDecoded;
        result.left.insert(result.left.end(), left, left + samplesDone);
        // For mono frames the right channel gets nothing, so it stays empty for a mono stream.
        if (stream->getFrame().numChannels == 2)
            result.right.insert(result.right.end(), right, right + samplesDone);
    }
    result.numChannels = stream->getFrame().numChannels;
    result.headerCount = stream->getHeaderCount();
    return result;
}

std::vector<unsigned char> headerBytes(unsigned int header)
{
    // Most significant byte first: 0xFFFB90C0 becomes FF FB 90 C0.
    return {static_cast<unsigned char>(header >> 24), static_cast<unsigned char>(header >> 16),
            static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header)};
}

std::vector<Frame> splitFrames(std::vector<unsigned char> const& bytes)
{
    std::vector<Frame> frames;
    std::size_t position = 0;
    // A tail of fewer than four bytes cannot hold a header and is dropped, so join may return
    // fewer bytes than were split.
    while (position + 4 <= bytes.size())
    {
        MP3Decoder::MP3Frame frame;
        frame.decodeHeader(static_cast<unsigned int>(bytes[position] << 24 | bytes[position + 1] << 16 |
                                                     bytes[position + 2] << 8 | bytes[position + 3]));
        // A last frame cut short by the end of the buffer is kept at its shortened length.
        std::size_t const end = std::min(bytes.size(), position + 4 + static_cast<std::size_t>(frame.frameSize));
        frames.emplace_back(bytes.begin() + static_cast<long>(position), bytes.begin() + static_cast<long>(end));
        position = end;
    }
    return frames;
}

std::vector<unsigned char> join(std::vector<Frame> const& frames)
{
    std::vector<unsigned char> bytes;
    for (Frame const& frame : frames)
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

Frame makeFrame(unsigned int header, unsigned char fill)
{
    MP3Decoder::MP3Frame frame;
    frame.decodeHeader(header);
    // The whole frame is filled first; the header word then overwrites its first four bytes.
    Frame bytes(4 + static_cast<std::size_t>(frame.frameSize), fill);
    Frame const word = headerBytes(header);
    std::copy(word.begin(), word.end(), bytes.begin());
    return bytes;
}

} // namespace mp3test
