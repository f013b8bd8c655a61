#include "zet/utils/ConsoleStyle.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace zet
{

ConsoleStyle ConsoleStyle::For(int fileDescriptor)
{
    if (::isatty(fileDescriptor) == 0)
        return Plain();
    // The common conventions: NO_COLOR of any non-empty value, and the terminal type
    // that stands for a console without escape sequences.
    char const* const noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && *noColor != '\0')
        return Plain();
    char const* const terminalType = std::getenv("TERM");
    if (terminalType != nullptr && std::strcmp(terminalType, "dumb") == 0)
        return Plain();
    return Ansi();
}

ConsoleStyle ConsoleStyle::ForStandardOutput()
{
    return For(STDOUT_FILENO);
}

} // namespace zet
