/*
 * Runs one job at a time on a dedicated, named thread. Start and Wait both block until the
 * previous job is done, using a busy flag guarded by one mutex and a single condition variable
 * that signals in both directions. An exception thrown by a job is stored and rethrown by the next
 * Start or Wait. The destructor waits for the running job, then sets stopping and joins the
 * thread.
 */
#include "zet/utils/BackgroundWorker.h"

#include <pthread.h>
#include <utility>

namespace zet
{

BackgroundWorker::BackgroundWorker(char const* name) : thread([this, threadName = std::string(name)] { run(threadName); })
{
}

BackgroundWorker::~BackgroundWorker()
{
    {
        std::unique_lock lock(mutex);
        waitUntilIdle(lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void BackgroundWorker::Start(std::function<void()> nextJob)
{
    {
        std::unique_lock lock(mutex);
        waitUntilIdle(lock);
        // exchange clears the stored failure, so it is thrown only once.
        if (failure != nullptr)
            std::rethrow_exception(std::exchange(failure, nullptr));
        job = std::move(nextJob);
        busy = true;
    }
    changed.notify_all();
}

void BackgroundWorker::Wait()
{
    std::unique_lock lock(mutex);
    waitUntilIdle(lock);
    if (failure != nullptr)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

void BackgroundWorker::waitUntilIdle(std::unique_lock<std::mutex>& lock)
{
    changed.wait(lock, [this] { return !busy; });
}

void BackgroundWorker::run(std::string const& name)
{
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock lock(mutex);
    for (;;)
    {
        changed.wait(lock, [this] { return busy || stopping; });
        if (!busy)
            return;
        std::function<void()> const current = std::move(job);
        // The mutex is released while the job runs, so Start and Wait callers can block on the
        // condition meanwhile.
        lock.unlock();
        std::exception_ptr thrown;
        try
        {
            current();
        }
        catch (...)
        {
            thrown = std::current_exception();
        }
        lock.lock();
        failure = thrown;
        busy = false;
        changed.notify_all();
    }
}

} // namespace zet
