#pragma once

#include "zet/audiofiles/merge/MergeInputs.h"
#include "zet/audiofiles/merge/MergeRoad.h"
#include "zet/audiofiles/SampleEncoding.h"
#include "zet/containers/MemoryBlock.h"

#include <vector>

namespace zet::merge
{

/** The road that moves bytes: each input's packed samples are read as they lie in its file
    and laid into the output's packed frames, turned into the output's byte order (and the
    sign convention of 8-bit samples) where the two differ, so every sample keeps its value
    exactly. */
class PackedMergeRoad : public MergeRoad
{
public:
    /** How one input's packed samples become the output's. */
    struct Conversion
    {
        bool reverseBytes = false;
        bool flipSign = false;
    };

    /** The conversion of input samples into output samples, where one keeps every value:
        the same depth, number kind and companding. */
    static std::optional<Conversion> ConversionBetween(SampleEncoding input, SampleEncoding output);
    /** Whether every input's packed samples become the writer's by a conversion. */
    static bool CanTake(MergeInputs const& inputs, AudioFileWriter const& writer);

    /** For inputs and their output's writer, which CanTake them; writes end in the file
        where units of the page cache end. */
    PackedMergeRoad(MergeInputs const& inputs, AudioFileWriter& writer);

    unsigned long long GetBlockFrames(unsigned long long position) const override;
    std::optional<unsigned int> Gather(unsigned long long position, unsigned long long count) override;
    void HandOver() override;
    bool Write(AudioFileWriter& writer) const override;

private:
    using Scatter = void (*)(char const* samples, char* frames, unsigned long long count,
                             unsigned long long frameBytes);

    MergeInputs const& inputs;
    unsigned long long sampleBytes;
    unsigned long long frameBytes;
    unsigned long long framesPerBlock;
    /** Where the output's first frame lies in its file. */
    unsigned long long dataStart;
    unsigned long long writeUnit = 0;
    std::vector<Scatter> scatters; // one per input
    /** Every input's samples of the block being gathered, each in room of its own, and
        where they lie in it. */
    MemoryBlock samples;
    unsigned long long samplesRoom = 0;
    std::vector<char*> read;
    MemoryBlock blocks[2];
    /** Each block's frames, placed in step with where they land in the file. */
    char* frames[2] = {nullptr, nullptr};
    unsigned long long numFrames[2] = {0, 0};
    int gathering = 0;
};

} // namespace zet::merge
