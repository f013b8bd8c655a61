#pragma once

#include "zet/text/String.h"

#include <sstream>

namespace zet
{

/** Where library messages go, for the whole process. */
class ConsoleLog
{
public:
    enum class NotificationType
    {
        SystemLog = 0,
        StandardError = 1,
        StandardOutput = 2,
        Silent = 3, // as any other value: for programs that report failures themselves
    };

    static void SetNotificationType(NotificationType const& newType) { type = newType; }
    static NotificationType GetNotificationType() { return type; }

    /** The text and a line end, to the current destination. */
    static void Print(String const& text);
    static void Print(std::ostringstream const& stream);

private:
    // Zero at start-up: the system log until a program chooses otherwise.
    static inline NotificationType type{};
};

} // namespace zet
