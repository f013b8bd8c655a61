#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace zet
{

/** Numbered tasks shared by the threads that call Work: each takes the next task not yet
    taken, so that the threads stay busy until the last one is done however long each task
    takes. A task that fails, or throws, stops the taking of further ones; the first in order
    is the one reported, whichever thread ran it, and what it threw is kept for the owner. */
class SharedTasks
{
public:
    /** task(index) answers whether it succeeded. */
    SharedTasks(unsigned int numTasks, std::function<bool(unsigned int)> task);

    /** Runs tasks until none is left or one has failed. */
    void Work();
    /** The first task in order that failed, once every thread's Work has returned. */
    std::optional<unsigned int> FirstFailed() const;
    /** What the task threw, once every thread's Work has returned; null when it returned. */
    std::exception_ptr GetThrown(unsigned int index) const { return thrown[index]; }

private:
    unsigned int numTasks;
    std::function<bool(unsigned int)> task;
    std::atomic<unsigned int> next{0};
    std::atomic<bool> anyFailed{false};
    // One flag and one exception per task, each written only by the thread that ran it.
    std::vector<char> failed;
    std::vector<std::exception_ptr> thrown;
};

} // namespace zet
