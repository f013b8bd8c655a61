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
        ConsoleLog::SetNotificationType(silent);
    }
    ScopedConsoleSilence(ScopedConsoleSilence const&) = delete;
    ScopedConsoleSilence& operator=(ScopedConsoleSilence const&) = delete;
    ~ScopedConsoleSilence() { ConsoleLog::SetNotificationType(previous); }

private:
    // Any value outside the three destinations delivers nothing.
    static constexpr auto silent = static_cast<ConsoleLog::NotificationType>(-1);

    ConsoleLog::NotificationType previous;
};

} // namespace zet
