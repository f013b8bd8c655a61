#pragma once

#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/files/FileArray.h"
#include "zet/math/Vector.h"

#include <functional>
#include <memory>

namespace zet::split
{

/** The writers of one input's outputs, made all at once or each when its channel first
    holds a sound (SilentChannels), so that a channel that stays silent never touches its
    output's name. The outputs end as a set: all
    of them finished with every frame, or all cut back to the frames that all of them hold,
    whatever path the split ends by. */
class ChannelWriters
{
public:
    /** Makes the writer of an output (0-based) or throws. */
    using Factory = std::function<std::unique_ptr<AudioFileWriter>(unsigned int output)>;

    ChannelWriters(FileArray const& outputFiles, Factory create);
    /** Ends the outputs together (EndTogether) unless they are ended already: the way out
        of every failure. */
    ~ChannelWriters();
    ChannelWriters(ChannelWriters const&) = delete;
    ChannelWriters& operator=(ChannelWriters const&) = delete;

    unsigned int Size() const noexcept { return static_cast<unsigned int>(writers.Size()); }
    /** The writer of output, null until it is started. */
    AudioFileWriter* operator[](unsigned int output) const { return writers[output]; }
    /** The file that output is written to. */
    File const& GetFile(unsigned int output) const { return outputFiles[output]; }
    bool AllStarted() const noexcept { return numStarted == Size(); }
    bool AnyStarted() const noexcept { return numStarted > 0; }
    /** The first writer started; there must be one. */
    AudioFileWriter const& GetFirstStarted() const;

    /** Makes output's writer. */
    void Start(unsigned int output);
    /** Finishes every started output with every frame it took; where any of them cannot
        be finished, ends all of them together instead and throws for the first that
        failed. */
    void Finish();
    /** Finishes every started output with the same frames, once one of them failed: the
        most, up to numFrames, that every one holds and can be cut back to. Outputs left
        without a frame are removed: this run made them, and the trash keeps what they
        replaced. */
    void EndTogether(unsigned long long numFrames);

private:
    /** The most frames, up to numFrames, that every started output can be cut back to. */
    unsigned long long commonCutPoint(unsigned long long numFrames) const;

    FileArray const& outputFiles;
    Factory create;
    OwnedVector<AudioFileWriter> writers;
    unsigned int numStarted = 0;
    bool ended = false;
};

} // namespace zet::split
