#include "zet/utils/SharedTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using zet::SharedTasks;

namespace
{
// Two threads share tasks of uneven length: each runs exactly once.
TEST(SharedTasksTest, TwoThreadsRunEveryTaskOnce)
{
    constexpr unsigned int numTasks = 200;
    std::vector<std::atomic<int>> runs(numTasks);
    SharedTasks tasks(numTasks, [&](unsigned int index) {
        volatile unsigned long spin = 0;
        for (unsigned long i = 0; i < (index % 7) * 1000UL; ++i)
            spin = spin + i;
        ++runs[index];
        return true;
    });
    std::thread other([&] { tasks.Work(); });
    tasks.Work();
    other.join();
    for (unsigned int index = 0; index < numTasks; ++index)
        EXPECT_EQ(runs[index].load(), 1) << "task " << index;
    EXPECT_FALSE(tasks.FirstFailed().has_value());
}

// Failures at 5 and 9: the first in order is reported, and a failure stops the taking of
// tasks, so one thread alone never runs past the first failure.
TEST(SharedTasksTest, TheFirstFailureInOrderIsReportedAndStopsTheRest)
{
    std::vector<unsigned int> ran;
    SharedTasks tasks(20, [&](unsigned int index) {
        ran.push_back(index);
        return index != 5 && index != 9;
    });
    tasks.Work();
    EXPECT_EQ(tasks.FirstFailed(), 5u);
    EXPECT_EQ(ran, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5}));

    SharedTasks none(0, [](unsigned int) { return false; });
    none.Work();
    EXPECT_FALSE(none.FirstFailed().has_value());
}

// A task that throws fails as one that returns false, and its owner gets what it threw;
// the thread that ran it goes on as from any failure.
TEST(SharedTasksTest, WhatATaskThrowsIsAFailureKeptForTheOwner)
{
    std::vector<unsigned int> ran;
    SharedTasks tasks(10, [&](unsigned int index) {
        ran.push_back(index);
        if (index == 3)
            throw std::runtime_error("task 3");
        return true;
    });
    EXPECT_NO_THROW(tasks.Work());
    EXPECT_EQ(tasks.FirstFailed(), 3u);
    EXPECT_EQ(ran, (std::vector<unsigned int>{0, 1, 2, 3}));
    EXPECT_EQ(tasks.GetThrown(2), nullptr);
    ASSERT_NE(tasks.GetThrown(3), nullptr);
    try
    {
        std::rethrow_exception(tasks.GetThrown(3));
    }
    catch (std::runtime_error const& e)
    {
        EXPECT_STREQ(e.what(), "task 3");
    }
}
} // namespace
