/*
 * Sends a message to the process-wide destination: standard output, standard error or the system
 * log. Silent and any unlisted value drop it.
 */
#include "zet/utils/ConsoleLog.h"

#include <iostream>
#include <syslog.h>

namespace zet
{

void ConsoleLog::Print(String const& text)
{
    std::ostringstream stream;
    stream << text << std::endl;
    Print(stream);
}

void ConsoleLog::Print(std::ostringstream const& stream)
{
    switch (type)
    {
    case NotificationType::StandardOutput:
        std::cout << stream.str() << std::endl;
        break;
    case NotificationType::StandardError:
        std::cerr << stream.str() << std::endl;
        break;
    case NotificationType::SystemLog:
        // LOG_PERROR copies the message to standard error as well.
        openlog("zet", LOG_PID | LOG_CONS | LOG_NDELAY | LOG_PERROR, LOG_USER);
        setlogmask(LOG_UPTO(LOG_NOTICE));
        syslog(LOG_NOTICE, "%s", stream.str().c_str());
        closelog();
        break;
    default:
        break;
    }
}

} // namespace zet
