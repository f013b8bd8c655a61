#pragma once

#include "zet/utils/ConsoleLog.h"

namespace zet
{

/** Drops library messages for one scope, for questions that try something and only
    report whether it worked: their failures are answers, not errors to show. */
class ScopedConsoleSilence
{
public:
    ScopedConsoleSilence() : previous(ConsoleLog::GetNotificationType())
    {
        ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::Silent);
    }
    ScopedConsoleSilence(ScopedConsoleSilence const&) = delete;
    ScopedConsoleSilence& operator=(ScopedConsoleSilence const&) = delete;
    ~ScopedConsoleSilence() { ConsoleLog::SetNotificationType(previous); }

private:
    ConsoleLog::NotificationType previous;
};

} // namespace zet
