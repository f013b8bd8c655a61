#pragma once

#include <ostream>

namespace zet
{

/** A progress line on standard output, redrawn in place each time the whole percentage
    changes. */
class ProgressBar
{
public:
    /** Shows 0 % at once. A total of 0 counts as done. */
    explicit ProgressBar(unsigned long long total);

    void Set(unsigned long long position);

    /** One line for value out of total when value falls on one of steps equal steps.
        Prints nothing when steps is 0 or larger than total, where no step exists. */
    static void Print(unsigned int value, unsigned int total, unsigned int steps, std::ostream& out);

private:
    unsigned long long total;
    unsigned long long current;
    unsigned int lastPercent;
};

} // namespace zet
