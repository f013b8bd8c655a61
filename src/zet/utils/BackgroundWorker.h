#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zet
{

/** A thread that runs one job at a time beside its owner, so that work which waits on the
    system (writing files) overlaps with the owner's next step. What a job throws reaches
    the owner at its next Start or Wait. */
class BackgroundWorker
{
public:
    /** name is the thread's, as ps, top and debuggers show it: at most 15 bytes. */
    explicit BackgroundWorker(char const* name = "worker");
    /** Lets the job in hand finish, forgetting what it throws, then ends the thread. */
    ~BackgroundWorker();

    BackgroundWorker(BackgroundWorker const&) = delete;
    BackgroundWorker& operator=(BackgroundWorker const&) = delete;

    /** Waits for the job in hand, rethrowing what it threw, then starts job. */
    void Start(std::function<void()> job);
    /** Waits for the job in hand; rethrows what it threw. */
    void Wait();

private:
    void run(std::string const& name);
    /** With the lock held: until no job is in hand. */
    void waitUntilIdle(std::unique_lock<std::mutex>& lock);

    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    bool busy = false;
    bool stopping = false;
    std::exception_ptr failure;
    std::thread thread;
};

} // namespace zet
