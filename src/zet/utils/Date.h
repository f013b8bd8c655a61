#pragma once

#include <ctime>

namespace zet
{

/** An instant with its local calendar fields. */
class Date
{
public:
    explicit Date(long long millisecondsSince1970);

    /** Now, by the steady wall clock of CurrentTimeMillis. */
    static Date GetCurrentDate();
    /** Milliseconds since 1970: the system clock, followed through the monotonic
        millisecond counter so that successive calls stay consistent. */
    static long long CurrentTimeMillis();

    long long GetMillisecondsSince1970() const noexcept { return milliseconds; }
    int GetYear() const noexcept { return local.tm_year + 1900; }
    /** 1 to 12. */
    int GetMonth() const noexcept { return local.tm_mon + 1; }
    int GetDay() const noexcept { return local.tm_mday; }
    int GetHours() const noexcept { return local.tm_hour; }
    int GetMinutes() const noexcept { return local.tm_min; }
    int GetSeconds() const noexcept { return local.tm_sec; }

private:
    long long milliseconds;
    std::tm local{};
};

} // namespace zet
