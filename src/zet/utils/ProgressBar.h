#pragma once

#include "zet/utils/ConsoleStyle.h"

#include <ostream>

namespace zet
{

/** A progress line on the stream it is given. In the ANSI style it is redrawn in place each time
    the whole percentage changes; in the plain style it is a new line for each tenth
    reached (0 %, 10 %, … 100 %), so that a log holds a few lines, not a hundred. */
class ProgressBar
{
public:
    /** Shows 0 % on out at once, drawn in style, the style of out. A total of 0 counts as done. */
    ProgressBar(unsigned long long total, std::ostream& out, ConsoleStyle style);

    void Set(unsigned long long position);

    /** One ANSI line for value out of total when value falls on one of steps equal steps.
        Prints nothing when steps is 0 or larger than total, where no step exists. */
    static void Print(unsigned int value, unsigned int total, unsigned int steps, std::ostream& out);

private:
    void print(unsigned int percent) const;
    /** The whole percentage of position, rounded to the nearest. */
    unsigned int percentReached(unsigned long long position) const;
    /** The whole tenths that position has passed. */
    unsigned int tenthReached(unsigned long long position) const;

    unsigned long long total;
    unsigned long long current;
    unsigned int lastPercent; // the last percentage printed
    std::ostream& out;
    ConsoleStyle style;
};

} // namespace zet
