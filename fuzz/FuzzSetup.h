#pragma once

#include "zet/utils/ScopedConsoleSilence.h"

/** Exceptions print themselves; a fuzzer raises thousands, so their messages are dropped. */
inline void SilenceLibraryMessages()
{
    static zet::ScopedConsoleSilence const silence;
}
