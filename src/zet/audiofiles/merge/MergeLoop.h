#pragma once

#include "zet/audiofiles/merge/MergeInputs.h"
#include "zet/audiofiles/merge/MergeRoad.h"
#include "zet/audiofiles/split/BlockProgress.h"
#include "zet/utils/BackgroundWorker.h"

namespace zet::merge
{

/** The one pass of a merge: gathers each block from every input on the road while a
    worker writes the block before; stops cleanly between blocks at a stop signal. */
class MergeLoop
{
public:
    MergeLoop(MergeInputs const& inputs, MergeRoad& road, AudioFileWriter& writer, File const& output,
              split::BlockProgress& progress);

    /** Merges every frame of the inputs; false when a stop signal ended the merge, with the
        output holding the blocks written. A failed read or write throws once no write is in
        hand, the output holding the frames written before. */
    bool Run();

private:
    /** Waits for the block in hand to be written; throws when its write failed. */
    void waitForWrite();

    MergeInputs const& inputs;
    MergeRoad& road;
    AudioFileWriter& writer;
    File const& output;
    split::BlockProgress& progress;
    /** The frames handed over to the worker, all written once it is idle. */
    unsigned long long handedOver = 0;
    bool written = true;
    // Declared last: ending, it waits for the write in hand.
    BackgroundWorker worker{"merge-writer"};
};

} // namespace zet::merge
