#include "zet/utils/Date.h"

#include "zet/utils/MillisecondClock.h"

#include <mutex>
#include <sys/time.h>

namespace zet
{
namespace
{
unsigned int millisecondCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    auto const milliseconds = static_cast<unsigned long long>(now.tv_sec) * 1000 +
                              static_cast<unsigned long long>(now.tv_nsec) / 1000000;
    return static_cast<unsigned int>(milliseconds);
}

long long systemClockMillis()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_usec / 1000;
}
} // namespace

Date::Date(long long millisecondsSince1970) : milliseconds(millisecondsSince1970)
{
    // Whole seconds rounded down, so instants before 1970 keep their own second.
    long long seconds = millisecondsSince1970 / 1000;
    if (millisecondsSince1970 % 1000 < 0)
        --seconds;
    auto const time = static_cast<std::time_t>(seconds);
    // A 64-bit time_t reaches every instant a millisecond count can name.
    localtime_r(&time, &local);
}

Date Date::GetCurrentDate()
{
    return Date(CurrentTimeMillis());
}

long long Date::CurrentTimeMillis()
{
    static std::mutex guard;
    static MillisecondClock clock;
    std::lock_guard<std::mutex> const lock(guard);
    return clock.Now(millisecondCounter(), systemClockMillis);
}

} // namespace zet
