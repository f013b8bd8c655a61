#pragma once

#include "zet/utils/ConsoleStyle.h"

#include <ostream>

namespace zet
{

/** A progress line on standard output. In the ANSI style it is redrawn in place each time
    the whole percentage changes; in the plain style it is a new line each time the
    progress reaches another tenth, so that a log holds a few lines, not a hundred. */
class ProgressBar
{
public:
    /** Shows 0 % at once. A total of 0 counts as done. */
    explicit ProgressBar(unsigned long long total, ConsoleStyle style = ConsoleStyle::ForStandardOutput());

    void Set(unsigned long long position);

    /** One ANSI line for value out of total when value falls on one of steps equal steps.
        Prints nothing when steps is 0 or larger than total, where no step exists. */
    static void Print(unsigned int value, unsigned int total, unsigned int steps, std::ostream& out);

private:
    void print(unsigned int percent) const;

    unsigned long long total;
    unsigned long long current;
    unsigned int lastPercent; // the last percentage reached
    ConsoleStyle style;
};

} // namespace zet
