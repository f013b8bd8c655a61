/*
 * Gives any closed standard descriptor /dev/null and ignores SIGPIPE.
 */
#include "zet/utils/StandardStreams.h"

#include <csignal>
#include <initializer_list>
#include <fcntl.h>
#include <unistd.h>

namespace zet::StandardStreams
{

void Protect()
{
    for (int const descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    {
        if (::fcntl(descriptor, F_GETFD) != -1)
            continue;
        // The lowest free number is the closed one.
        int const placeholder = ::open("/dev/null", O_RDWR);
        // When open lands on another number, dup2 copies it onto the closed one and the extra
        // descriptor is closed; when it lands on the closed number, it stays as it is.
        if (placeholder != -1 && placeholder != descriptor)
        {
            ::dup2(placeholder, descriptor);
            ::close(placeholder);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
}

} // namespace zet::StandardStreams
