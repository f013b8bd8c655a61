/*
 * Stores the number of the last SIGINT or SIGTERM in a sig_atomic_t, which the program polls
 * through ReceivedSignal.
 */
#include "utils/Interruption.h"

#include <csignal>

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
    // SA_RESETHAND restores the default action after the first signal; SA_RESTART resumes system
    // calls that the signal interrupted.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int ReceivedSignal()
{
    return receivedSignal;
}

} // namespace zet::Interruption
