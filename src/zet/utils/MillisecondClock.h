#pragma once

namespace zet
{

/** Wall-clock time that advances with a 32-bit millisecond counter. The system clock is
    read on the first call and again whenever the counter steps back by more than 10 ms
    (it wraps about every 49.7 days); in between, setting the system clock does not make
    the time jump. */
class MillisecondClock
{
public:
    /** Milliseconds since 1970 at the counter reading counterNow; readSystemClock gives
        the system clock's milliseconds since 1970 and is called only when needed. */
    long long Now(unsigned int counterNow, long long (*readSystemClock)());

private:
    bool started = false;
    unsigned int lastCounter = 0;
    long long correction = 0;
};

} // namespace zet
