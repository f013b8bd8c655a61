/*
 * Turns each counter reading into wall-clock milliseconds by adding a correction taken from the
 * system clock.
 */
#include "zet/utils/MillisecondClock.h"

namespace zet
{

long long MillisecondClock::Now(unsigned int counterNow, long long (*readSystemClock)())
{
    constexpr unsigned int toleratedStepBack = 10;
    // A step back of 10 or less keeps the correction: 1000 then 995 is not a step back.
    bool const steppedBack = counterNow < lastCounter && lastCounter - counterNow > toleratedStepBack;
    if (!started || steppedBack)
    {
        correction = readSystemClock() - counterNow;
        started = true;
    }
    lastCounter = counterNow;
    return correction + counterNow;
}

} // namespace zet
