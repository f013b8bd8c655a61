#include "zet/utils/Interruption.h"

#include <csignal>
#include <initializer_list>

namespace zet::Interruption
{
namespace
{
volatile std::sig_atomic_t receivedSignal = 0;

extern "C" void rememberSignal(int signalNumber)
{
    receivedSignal = signalNumber;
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
    return receivedSignal;
}

} // namespace zet::Interruption
