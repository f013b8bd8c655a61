/*
 * Copies one regular file: the bytes go descriptor to descriptor, then the permission bits follow,
 * and any failure removes the partial destination.
 */
#include "zet/files/FileCopier.h"

#include "zet/files/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zet
{
namespace
{
bool copyContent(FileDescriptor const& input, FileDescriptor const& output)
{
    char buffer[1 << 16];
    for (;;)
    {
        ssize_t const count = ::read(input.Get(), buffer, sizeof(buffer));
        // Interrupted reads are retried; zero means the end of the source, negative an error.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0;
        auto const wanted = static_cast<unsigned long long>(count);
        if (output.WriteAll(buffer, wanted) != wanted)
            return false;
    }
}
} // namespace

bool FileCopier::CopyRegularFile(String const& source, String const& destination)
{
    char const* const destinationPath = destination.GetCharPointer().GetAddress();
    // O_NONBLOCK keeps a named pipe from blocking the open; the S_ISREG test then refuses it.
    FileDescriptor input(::open(source.GetCharPointer().GetAddress(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!input.IsOpen() || ::fstat(input.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;

    // O_EXCL: whatever is already at the destination is never overwritten.
    FileDescriptor output(::open(destinationPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!output.IsOpen())
        return false;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the type bits.
    bool copied = copyContent(input, output) && ::fchmod(output.Get(), info.st_mode & 07777) == 0;
    // Close runs even after a failure, and its own error also fails the copy.
    copied = output.Close() && copied;
    if (!copied)
        ::unlink(destinationPath);
    return copied;
}

} // namespace zet
