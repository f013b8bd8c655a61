#pragma once

#include "zet/utils/ConsoleStyle.h"
#include "zet/utils/ProgressBar.h"

#include <ostream>

namespace zet::split
{

/** The progress line of a split, moved on one frame block at a time whatever the pieces
    written, so that it reads the same on every road. */
class BlockProgress
{
public:
    BlockProgress(unsigned long long length, unsigned long long blockSize, std::ostream& out, ConsoleStyle style);

    /** Tells that the first frames of the input are written. */
    void Written(unsigned long long frames);

private:
    ProgressBar bar;
    unsigned long long length;
    unsigned long long blockSize;
    unsigned long long reported = 0;
};

} // namespace zet::split
