/*
 * Moves a merge's frames as floats, through two buffers that take turns. Each buffer has one
 * channel per input and is sized once, from the input count and length. Gather fills the buffer
 * picked by gathering, HandOver flips that index, and Write writes the other buffer, so a block's
 * HandOver must come between its Gather and its Write.
 */
#include "zet/audiofiles/merge/FloatMergeRoad.h"

#include <algorithm>

namespace zet::merge
{
namespace
{
// The two blocks of floats take 8 MiB at most, whatever the number of inputs.
constexpr unsigned long long blockBytes = 4ULL << 20;
constexpr unsigned long long maxFramesPerBlock = 65536;

unsigned long long framesPerBlockFor(MergeInputs const& inputs)
{
    // Size is at least one, since MergeInputs refuses an empty list; with 8 inputs this gives
    // 4194304 / 32 = 131072 frames, which the next line caps at 65536.
    unsigned long long const fitting = blockBytes / (inputs.Size() * sizeof(float));
    // The floor of one keeps a block usable even when the inputs are zero frames long.
    return std::max(1ULL, std::min({inputs.GetLength(), fitting, maxFramesPerBlock}));
}
} // namespace

FloatMergeRoad::FloatMergeRoad(MergeInputs const& inputs_)
    : inputs(inputs_), framesPerBlock(framesPerBlockFor(inputs_)),
      blocks{AudioBuffer(inputs_.Size(), framesPerBlock), AudioBuffer(inputs_.Size(), framesPerBlock)}
{
}

std::optional<unsigned int> FloatMergeRoad::Gather(unsigned long long position, unsigned long long count)
{
    // Kept per buffer so that Write writes only the frames this Gather read, which is fewer in the
    // last block.
    numFrames[gathering] = count;
    for (unsigned int input = 0; input < inputs.Size(); ++input)
        if (!inputs.GetReader(input).ReadSamples(blocks[gathering], input, 0, count, 0, position))
            return input;
    return std::nullopt;
}

void FloatMergeRoad::HandOver()
{
    gathering ^= 1;
}

bool FloatMergeRoad::Write(AudioFileWriter& writer) const
{
    int const written = gathering ^ 1;
    return writer.WriteSamples(blocks[written], 0, numFrames[written], false);
}

} // namespace zet::merge
