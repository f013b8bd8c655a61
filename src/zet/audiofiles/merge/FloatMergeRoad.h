#pragma once

#include "zet/audiofiles/merge/MergeInputs.h"
#include "zet/audiofiles/merge/MergeRoad.h"
#include "zet/containers/AudioBuffer.h"

namespace zet::merge
{

/** The road of samples as floats, for inputs or an output that have no packed form in
    common (FLAC, 32-bit integers into WAV's float samples): each input is read into its
    channel of a block, which the writer converts. */
class FloatMergeRoad : public MergeRoad
{
public:
    explicit FloatMergeRoad(MergeInputs const& inputs);

    unsigned long long GetBlockFrames(unsigned long long /*position*/) const override { return framesPerBlock; }
    std::optional<unsigned int> Gather(unsigned long long position, unsigned long long count) override;
    void HandOver() override;
    bool Write(AudioFileWriter& writer) const override;

private:
    MergeInputs const& inputs;
    unsigned long long framesPerBlock;
    AudioBuffer blocks[2];
    unsigned long long numFrames[2] = {0, 0};
    int gathering = 0;
};

} // namespace zet::merge
