#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace zet
{

/** Numbered tasks shared by the threads that call Work: each takes the next task not yet
    taken, so that the threads stay busy until the last one is done however long each task
    takes. A task that fails stops the taking of further ones; the first in order is the
    one reported, whichever thread ran it. */
class SharedTasks
{
public:
    /** task(index) answers whether it succeeded. */
    SharedTasks(unsigned int numTasks, std::function<bool(unsigned int)> task);

    /** Runs tasks until none is left or one has failed. */
    void Work();
    /** The first task in order that failed, once every thread's Work has returned. */
    std::optional<unsigned int> FirstFailed() const;

private:
    unsigned int numTasks;
    std::function<bool(unsigned int)> task;
    std::atomic<unsigned int> next{0};
    std::atomic<bool> anyFailed{false};
    // One flag per task, each written only by the thread that ran it.
    std::vector<char> failed;
};

} // namespace zet
