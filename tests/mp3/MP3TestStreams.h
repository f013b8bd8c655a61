#pragma once

#include <string>
#include <vector>

namespace mp3test
{

std::vector<unsigned char> readFile(std::string const& path);
std::string dataPath(std::string const& name);

/** Everything a stream decodes until it ends, channel by channel, with the step results. */
struct Decoded
{
    std::vector<float> left;
    std::vector<float> right;
    int numChannels = 0;
    int framesDecoded = 0;
    int headerCount = 0;
    /** False when the stream still had not ended after more steps than it has bytes. */
    bool ended = false;
};

/** wideVectors false keeps the decoder to baseline instructions where the processor has AVX2. */
Decoded decodeAll(std::vector<unsigned char> const& bytes, bool wideVectors = true);

/** A frame header word as the four bytes that start a frame. */
std::vector<unsigned char> headerBytes(unsigned int header);

using Frame = std::vector<unsigned char>;

/** The frames of a stream that holds nothing else, header included, in order. */
std::vector<Frame> splitFrames(std::vector<unsigned char> const& bytes);
std::vector<unsigned char> join(std::vector<Frame> const& frames);

/** A frame of the given header followed by frameSize bytes of fill. */
Frame makeFrame(unsigned int header, unsigned char fill);

} // namespace mp3test
