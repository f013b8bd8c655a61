/*
 * Moves, closes, duplicates and writes through the one owned descriptor. All three writers share
 * writeInFull, which resumes after interruptions and partial writes, and each returns 0 at once
 * when nothing is open.
 */
#include "zet/files/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace zet
{

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    // A self-move keeps the descriptor; otherwise the old one is closed before the other's is
    // taken, and the other is left not open.
    if (this != &other)
    {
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
    // A refused duplicate returns -1, which makes a FileDescriptor that is not open.
    return FileDescriptor(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
}

namespace
{
/** Calls write(bytes, count, done) until numBytes are written, resuming after
    interruptions and partial writes; the count written. */
template <typename WriteCall>
unsigned long long writeInFull(unsigned long long numBytes, WriteCall&& write) noexcept
{
    unsigned long long written = 0;
    while (written < numBytes)
    {
        ssize_t const count = write(written);
        if (count < 0 && errno == EINTR)
            continue;
        // A zero or an error other than an interruption stops the loop, so the returned count
        // falls short.
        if (count <= 0)
            break;
        written += static_cast<unsigned long long>(count);
    }
    return written;
}
} // namespace

unsigned long long FileDescriptor::WriteAll(void const* data, unsigned long long numBytes) const noexcept
{
    if (!IsOpen())
        return 0;
    auto const* bytes = static_cast<char const*>(data);
    return writeInFull(numBytes, [&](unsigned long long done) {
        return ::write(descriptor, bytes + done, numBytes - done);
    });
}

unsigned long long FileDescriptor::WriteAll(void const* first, unsigned long long firstBytes, void const* second,
                                            unsigned long long secondBytes) const noexcept
{
    if (!IsOpen())
        return 0;
    auto const* firstPart = static_cast<char const*>(first);
    auto const* secondPart = static_cast<char const*>(second);
    return writeInFull(firstBytes + secondBytes, [&](unsigned long long done) -> ssize_t {
        // With 10 and 5 bytes, if writev writes 12, then done is 12 and the second part resumes at
        // its byte 2 and writes 3 more.
        if (done >= firstBytes)
            return ::write(descriptor, secondPart + (done - firstBytes), secondBytes - (done - firstBytes));
        // While the first part is unfinished, both parts go in one writev, the first from where it
        // stopped.
        iovec const parts[] = {{const_cast<char*>(firstPart + done), firstBytes - done},
                               {const_cast<char*>(secondPart), secondBytes}};
        return ::writev(descriptor, parts, 2);
    });
}

unsigned long long FileDescriptor::WriteAllAt(unsigned long long offset, void const* data,
                                              unsigned long long numBytes) const noexcept
{
    if (!IsOpen())
        return 0;
    auto const* bytes = static_cast<char const*>(data);
    return writeInFull(numBytes, [&](unsigned long long done) {
        // The offset advances by done, so a resumed write continues in the right place without
        // moving the descriptor's own offset.
        return ::pwrite(descriptor, bytes + done, numBytes - done, static_cast<off_t>(offset + done));
    });
}

} // namespace zet
