#pragma once

namespace zet::Interruption
{
/** Catches SIGINT and SIGTERM so that a long run can stop cleanly after its current step;
    a second signal of the same kind ends the process at once. */
void CatchStopSignals();

/** The stop signal received since CatchStopSignals, or 0. */
int ReceivedSignal();
} // namespace zet::Interruption
