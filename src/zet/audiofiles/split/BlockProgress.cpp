/*
 * Turns counts of frames written into progress-bar steps of one block each.
 */
#include "zet/audiofiles/split/BlockProgress.h"

#include <algorithm>

namespace zet::split
{

BlockProgress::BlockProgress(unsigned long long length_, unsigned long long blockSize_, std::ostream& out,
                             ConsoleStyle style)
    : bar(length_, out, style), length(length_), blockSize(blockSize_)
{
}

void BlockProgress::Written(unsigned long long frames)
{
    // For example, with length 10 and block 4 the bar steps at 4 and 8, then at 10 once frames
    // reach 10.
    while (reported + blockSize <= frames || (frames == length && reported < length))
    {
        reported = std::min(reported + blockSize, length);
        bar.Set(reported);
    }
}

} // namespace zet::split
