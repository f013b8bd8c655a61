#pragma once

#include "utils/ConsoleLog.h"

/** Exceptions print themselves; a fuzzer raises thousands, so their messages are dropped. */
inline void SilenceLibraryMessages()
{
    static bool const silenced = [] {
        zet::ConsoleLog::SetNotificationType(static_cast<zet::ConsoleLog::NotificationType>(-1));
        return true;
    }();
    (void)silenced;
}
