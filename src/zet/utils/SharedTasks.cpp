/*
 * Several threads pull task indices from one atomic counter until it passes numTasks or a failure
 * is seen. Each task's outcome goes into that task's own slot, which FirstFailed scans in index
 * order.
 */
#include "zet/utils/SharedTasks.h"

namespace zet
{

SharedTasks::SharedTasks(unsigned int numTasks_, std::function<bool(unsigned int)> task_)
    : numTasks(numTasks_), task(std::move(task_)), failed(numTasks_, 0), thrown(numTasks_)
{
}

void SharedTasks::Work()
{
    while (!anyFailed.load(std::memory_order_relaxed))
    {
        unsigned int const index = next.fetch_add(1, std::memory_order_relaxed);
        if (index >= numTasks)
            return;
        bool succeeded = false;
        try
        {
            succeeded = task(index);
        }
        catch (...)
        {
            // A throw leaves succeeded false, so it also counts as a failure.
            thrown[index] = std::current_exception();
        }
        if (!succeeded)
        {
            failed[index] = 1;
            anyFailed.store(true, std::memory_order_relaxed);
        }
    }
}

std::optional<unsigned int> SharedTasks::FirstFailed() const
{
    for (unsigned int index = 0; index < numTasks; ++index)
        if (failed[index] != 0)
            return index;
    return std::nullopt;
}

} // namespace zet
