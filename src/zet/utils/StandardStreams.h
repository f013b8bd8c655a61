#pragma once

namespace zet::StandardStreams
{
/** Keeps the console from harming a run. A closed standard input, output or error gets
    /dev/null, so that no file opened later takes its number and receives console text.
    SIGPIPE is ignored, so that a reader of the output that went away (monofan | head)
    fails the console writes instead of ending the run. */
void Protect();
} // namespace zet::StandardStreams
