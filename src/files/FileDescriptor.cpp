/*
 * Owns a POSIX file descriptor, with -1 meaning closed. Each move hands the number over and leaves
 * the source at -1, so one number has one owner. WriteAll loops until every byte is written or the
 * write fails.
 */
#include "files/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace zet
{

// std::exchange leaves the source at -1, so it no longer refers to the descriptor taken here.
FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
    {
        // The descriptor held here is closed before the other's is taken, or it would leak; the
        // self-check keeps a self-move from closing its own descriptor.
        Close();
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

bool FileDescriptor::Close() noexcept
{
    if (!IsOpen())
        return true;
    // Linux releases the descriptor even when close reports an error; never retry.
    return ::close(std::exchange(descriptor, -1)) == 0;
}

FileDescriptor FileDescriptor::Duplicate() const noexcept
{
    if (!IsOpen())
        return FileDescriptor();
    // fcntl returns -1 on failure, which gives a closed object; on success the copy has
    // close-on-exec set.
    return FileDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
}

unsigned long long FileDescriptor::WriteAll(void const* data, unsigned long long numBytes) const noexcept
{
    if (!IsOpen())
        return 0;
    auto const* bytes = static_cast<char const*>(data);
    unsigned long long written = 0;
    while (written < numBytes)
    {
        ssize_t const count = ::write(descriptor, bytes + written, numBytes - written);
        // A write interrupted by a signal is retried. An error or a write of 0 bytes stops the
        // loop, so a result below numBytes means the write failed partway.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += static_cast<unsigned long long>(count);
    }
    return written;
}

} // namespace zet
