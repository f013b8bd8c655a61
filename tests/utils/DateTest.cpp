#include "support/ScopedEnvironment.h"
#include "zet/utils/Date.h"
#include "zet/utils/MillisecondClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/time.h>
#include <vector>

using namespace zet;

namespace
{
long long systemClock = 0;
int systemClockReads = 0;

long long readFakeSystemClock()
{
    ++systemClockReads;
    return systemClock;
}

TEST(MillisecondClock, FollowsTheCounterAndRereadsTheSystemClockOnlyWhenItStepsBack)
{
    struct Step
    {
        unsigned int counter;
        long long systemClockNow;
        long long expected;
        int reads;
    };
    systemClockReads = 0;
    MillisecondClock clock;
    // Each step: the counter, the system clock at that moment, the time given, reads so far.
    for (auto const& step : std::vector<Step>{
             {1000, 50000, 50000, 1},      // the first call takes the system clock
             {1500, 90000, 50500, 1},      // a later change of the system clock is not followed
             {1490, 90000, 50490, 1},      // a step back of 10 ms is tolerated
             {1479, 91000, 91000, 2},      // more than 10 ms back: the system clock again
             {4294967290u, 0, 4295056811LL, 2},
             {20, 4295058000LL, 4295058000LL, 3}, // the counter wrapped
         })
    {
        systemClock = step.systemClockNow;
        EXPECT_EQ(clock.Now(step.counter, readFakeSystemClock), step.expected) << step.counter;
        EXPECT_EQ(systemClockReads, step.reads) << step.counter;
    }
}

TEST(Date, CurrentTimeFollowsTheSystemClock)
{
    auto const systemMillis = [] {
        timeval now{};
        gettimeofday(&now, nullptr);
        return static_cast<long long>(now.tv_sec) * 1000 + now.tv_usec / 1000;
    };
    long long const before = systemMillis();
    long long const first = Date::CurrentTimeMillis();
    long long const second = Date::CurrentTimeMillis();
    long long const after = systemMillis();
    EXPECT_LE(first, second);
    // The correction is taken once per process: allow for the clock having been set since.
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(before), 1000.0);
    EXPECT_NEAR(static_cast<double>(second), static_cast<double>(after), 1000.0);
}

TEST(Date, CalendarOfAnInstantInUtc)
{
    struct Case
    {
        long long milliseconds;
        int year, month, day, hours, minutes, seconds;
    };
    std::vector<Case> const cases = {
        {0, 1970, 1, 1, 0, 0, 0},
        {-1, 1969, 12, 31, 23, 59, 59}, // the second before, not the one after
        {951825599999, 2000, 2, 29, 11, 59, 59},
        {253402300799000, 9999, 12, 31, 23, 59, 59},
    };
    std::vector<Date> dates;
    {
        zet::test::ScopedVariable const zone("TZ", "UTC");
        tzset();
        for (auto const& c : cases)
            dates.emplace_back(c.milliseconds);
    }
    tzset();
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        auto const& c = cases[i];
        Date const& date = dates[i];
        EXPECT_EQ(date.GetMillisecondsSince1970(), c.milliseconds);
        EXPECT_EQ(date.GetYear(), c.year) << c.milliseconds;
        EXPECT_EQ(date.GetMonth(), c.month) << c.milliseconds;
        EXPECT_EQ(date.GetDay(), c.day) << c.milliseconds;
        EXPECT_EQ(date.GetHours(), c.hours) << c.milliseconds;
        EXPECT_EQ(date.GetMinutes(), c.minutes) << c.milliseconds;
        EXPECT_EQ(date.GetSeconds(), c.seconds) << c.milliseconds;
    }
}
} // namespace
