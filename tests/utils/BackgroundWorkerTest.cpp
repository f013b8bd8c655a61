/*
 * Tests that BackgroundWorker runs started jobs one at a time in start order. A job's exception
 * must be rethrown to the owner once, by the next Wait or Start. Destruction must wait for the
 * running job and swallow what it throws.
 */
#include "zet/utils/BackgroundWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using zet::BackgroundWorker;

namespace
{
TEST(BackgroundWorkerTest, RunsJobsOneAfterAnotherInTheOrderStarted)
{
    std::vector<int> order;
    {
        BackgroundWorker worker;
        for (int job = 0; job < 100; ++job)
            worker.Start([&order, job] { order.push_back(job); });
        // Wait returns only after every queued job has run, so order can be read here.
        worker.Wait();
        EXPECT_EQ(order.size(), 100u);
    }
    for (int job = 0; job < 100; ++job)
        EXPECT_EQ(order[static_cast<std::size_t>(job)], job);
}

TEST(BackgroundWorkerTest, WhatAJobThrowsReachesTheOwnerOnce)
{
    BackgroundWorker worker;
    worker.Start([] { throw std::runtime_error("disk full"); });
    EXPECT_THROW(worker.Wait(), std::runtime_error);
    // The failure is delivered once, so a second Wait finds nothing to rethrow.
    EXPECT_NO_THROW(worker.Wait());

    worker.Start([] { throw std::runtime_error("disk full"); });
    bool ran = false;
    // The next job does not start after a failure: the owner hears of it first.
    EXPECT_THROW(worker.Start([&ran] { ran = true; }), std::runtime_error);
    worker.Wait();
    EXPECT_FALSE(ran);
}

TEST(BackgroundWorkerTest, EndingWaitsForTheJobInHand)
{
    std::atomic<bool> finished = false;
    {
        BackgroundWorker worker;
        worker.Start([&finished] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
    }
    EXPECT_TRUE(finished);
    {
        // Also a job that throws: what it throws is forgotten, not terminate.
        BackgroundWorker worker;
        worker.Start([] { throw std::runtime_error("late"); });
    }
}
} // namespace
