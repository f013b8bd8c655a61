#pragma once

#include "zet/utils/ConsoleLog.h"

/** Sends library messages to the given destination for one scope, so tests can capture
    them, and puts the previous destination back afterwards. */
class ScopedNotificationType
{
public:
    explicit ScopedNotificationType(zet::ConsoleLog::NotificationType type)
        : previous(zet::ConsoleLog::GetNotificationType())
    {
        zet::ConsoleLog::SetNotificationType(type);
    }
    ScopedNotificationType(ScopedNotificationType const&) = delete;
    ScopedNotificationType& operator=(ScopedNotificationType const&) = delete;
    ~ScopedNotificationType() { zet::ConsoleLog::SetNotificationType(previous); }

private:
    zet::ConsoleLog::NotificationType previous;
};
