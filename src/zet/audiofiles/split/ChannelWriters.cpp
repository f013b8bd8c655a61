#include "zet/audiofiles/split/ChannelWriters.h"

#include "zet/audiofiles/split/SplitErrors.h"
#include "zet/utils/Exception.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace zet::split
{

ChannelWriters::ChannelWriters(FileArray const& outputFiles_, Factory create_)
    : outputFiles(outputFiles_), create(std::move(create_))
{
    writers.Resize(outputFiles.Size());
}

ChannelWriters::~ChannelWriters()
{
    if (!ended)
        EndTogether(std::numeric_limits<unsigned long long>::max());
}

AudioFileWriter const& ChannelWriters::GetFirstStarted() const
{
    for (unsigned int output = 0; output < Size(); ++output)
        if (writers[output] != nullptr)
            return *writers[output];
    ZET_THROW("No output has been started.");
}

void ChannelWriters::Start(unsigned int output)
{
    writers[output] = create(output).release();
    ++numStarted;
}

void ChannelWriters::Finish()
{
    // Each is completed first and closed only once all are: until then, each can still be
    // cut back to what the others hold.
    std::optional<unsigned int> failed;
    for (unsigned int output = 0; output < Size() && !failed.has_value(); ++output)
        if (writers[output] != nullptr && !writers[output]->Complete())
            failed = output;
    if (failed.has_value())
    {
        EndTogether(std::numeric_limits<unsigned long long>::max());
        ZET_THROW(SplitErrors::Writing(outputFiles[*failed]));
    }
    ended = true;
    for (unsigned int output = 0; output < Size(); ++output)
        if (writers[output] != nullptr && !writers[output]->Finish() && !failed.has_value())
            failed = output;
    if (failed.has_value())
        ZET_THROW(SplitErrors::Writing(outputFiles[*failed]));
}

void ChannelWriters::EndTogether(unsigned long long numFrames)
{
    ended = true;
    numFrames = commonCutPoint(numFrames);
    while (numFrames > 0)
    {
        bool allCut = true;
        for (AudioFileWriter* writer : writers)
            if (writer != nullptr)
                allCut = writer->CutBackTo(numFrames) && allCut;
        // An output whose cut failed may hold fewer frames: all go back to them.
        unsigned long long const held = allCut ? numFrames : commonCutPoint(numFrames);
        if (held == numFrames)
            break;
        numFrames = held;
    }
    for (AudioFileWriter* writer : writers)
    {
        if (writer == nullptr)
            continue;
        if (numFrames == 0)
            writer->Discard();
        else
            writer->Finish();
    }
}

unsigned long long ChannelWriters::commonCutPoint(unsigned long long numFrames) const
{
    // Each cut point may lie below the one before, where an output cuts only whole blocks.
    for (bool settled = false; !settled;)
    {
        settled = true;
        for (AudioFileWriter const* writer : writers)
            if (writer != nullptr && writer->GetCutPointWithin(numFrames) < numFrames)
            {
                numFrames = writer->GetCutPointWithin(numFrames);
                settled = false;
            }
    }
    return numFrames;
}

} // namespace zet::split
