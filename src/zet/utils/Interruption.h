#pragma once

namespace zet::Interruption
{
/** Catches SIGINT, SIGTERM and SIGHUP (a closed terminal) so that a long run can stop
    cleanly after its current step; a second signal of the same kind ends the process at
    once. A signal that the process was started with ignored (nohup, a background job)
    stays ignored. */
void CatchStopSignals();

/** Ignores SIGXFSZ: a write past the file-size limit (ulimit -f) then fails like one on a
    full disk, and is reported as such, instead of killing the process without a word. */
void LetWritesFailAtTheFileSizeLimit();

/** The stop signal received since CatchStopSignals, or 0. */
int ReceivedSignal();
} // namespace zet::Interruption
