#pragma once

namespace zet::OpenFileLimit
{
/** Makes room for numFiles more open files beside those open now, raising the soft
    limit up to the hard limit as far as needed. False when the hard limit does not
    allow that many. */
bool MakeRoomFor(unsigned long numFiles);
} // namespace zet::OpenFileLimit
