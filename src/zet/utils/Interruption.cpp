#include "zet/utils/Interruption.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace zet::Interruption
{
namespace
{
// The handler runs on whichever thread the signal reaches, the worker that writes
// included, while the reading thread asks: an atomic orders that, and a lock-free one may
// be touched from a signal handler.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void rememberSignal(int signalNumber)
{
    receivedSignal.store(signalNumber, std::memory_order_relaxed);
}
} // namespace

void CatchStopSignals()
{
    struct sigaction action{};
    action.sa_handler = rememberSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int const signalNumber : {SIGINT, SIGTERM, SIGHUP})
    {
        struct sigaction current{};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
    }
}

void LetWritesFailAtTheFileSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int ReceivedSignal()
{
    return receivedSignal.load(std::memory_order_relaxed);
}

} // namespace zet::Interruption
