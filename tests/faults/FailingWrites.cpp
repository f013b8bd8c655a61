// Preloaded into a program under test, fails the writes to one named file the way a full
// disk does, so that the program's handling of a failing output can be checked end to end:
//   ZET_FAIL_WRITES_FILE  the file's full path
//   ZET_FAIL_WRITES_AT    a byte offset
//   ZET_FAIL_WRITES_HEADER  when set, only the first write into the file's first 64 bytes
//                         after the file has grown past the offset fails (a header refresh);
//                         otherwise every write past the offset fails, a write that
//                         crosses it after writing the bytes before it.
// It also fails the reads of one file as a failing disk does:
//   ZET_FAIL_READS_FILE, ZET_FAIL_READS_AT  every read that would deliver bytes past the
//                         offset fails (EIO)
// and throws where the writes of a split set disk space aside, as memory that runs out
// there would:
//   ZET_THROW_SETTING_ASIDE_PAST  a byte offset: the reading thread's first request for disk
//                         space (fallocate) that reaches past it, in any file, throws
//                         std::bad_alloc; the split's writing thread holds each of its own
//                         such requests until then (10 seconds at most), so that the throw
//                         comes in the reading thread's share of the writes.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace
{
using WriteFunction = ssize_t (*)(int, void const*, size_t);
using PwriteFunction = ssize_t (*)(int, void const*, size_t, off_t);
using WritevFunction = ssize_t (*)(int, iovec const*, int);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using FallocateFunction = int (*)(int, int, off_t, off_t);

constexpr off_t headerBytes = 64;
bool headerFailed = false;
std::atomic<bool> thrownSettingAside{false};

bool isFile(int descriptor, char const* variable)
{
    char const* const path = std::getenv(variable);
    if (path == nullptr)
        return false;
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    ssize_t const length = ::readlink(link, target, sizeof target - 1);
    return length > 0 && std::string(target, static_cast<size_t>(length)) == path;
}

bool isFailingFile(int descriptor)
{
    return isFile(descriptor, "ZET_FAIL_WRITES_FILE");
}

off_t offsetIn(char const* variable)
{
    char const* const text = std::getenv(variable);
    return text == nullptr ? 0 : static_cast<off_t>(std::strtoll(text, nullptr, 10));
}

off_t failingOffset()
{
    return offsetIn("ZET_FAIL_WRITES_AT");
}

/** Whether count bytes read at offset would deliver some past the failing offset. */
bool readFails(int descriptor, size_t count, off_t offset)
{
    if (count == 0 || offset < 0 || !isFile(descriptor, "ZET_FAIL_READS_FILE"))
        return false;
    struct stat status{};
    return offset + static_cast<off_t>(count) > offsetIn("ZET_FAIL_READS_AT") && ::fstat(descriptor, &status) == 0 &&
           offset < status.st_size;
}

bool onTheWritingThread()
{
    char name[16] = {};
    return pthread_getname_np(pthread_self(), name, sizeof name) == 0 && std::string(name) == "split-writer";
}

/** How many of count bytes at offset may be written: all of them, fewer, or -1 (failed,
    errno set). */
ssize_t allowedBytes(int descriptor, size_t count, off_t offset)
{
    if (count == 0 || offset < 0 || !isFailingFile(descriptor))
        return static_cast<ssize_t>(count);
    off_t const limit = failingOffset();
    if (std::getenv("ZET_FAIL_WRITES_HEADER") != nullptr)
    {
        struct stat status{};
        if (headerFailed || offset >= headerBytes || ::fstat(descriptor, &status) != 0 || status.st_size <= limit)
            return static_cast<ssize_t>(count);
        headerFailed = true;
        errno = EIO;
        return -1;
    }
    if (offset + static_cast<off_t>(count) <= limit)
        return static_cast<ssize_t>(count);
    if (offset < limit)
        return static_cast<ssize_t>(limit - offset);
    errno = ENOSPC;
    return -1;
}

template <typename Function>
Function next(char const* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" ssize_t write(int descriptor, void const* data, size_t count)
{
    static auto const real = next<WriteFunction>("write");
    if (!isFailingFile(descriptor))
        return real(descriptor, data, count);
    ssize_t const allowed = allowedBytes(descriptor, count, ::lseek(descriptor, 0, SEEK_CUR));
    return allowed < 0 ? -1 : real(descriptor, data, static_cast<size_t>(allowed));
}

extern "C" ssize_t writev(int descriptor, iovec const* parts, int numParts)
{
    static auto const real = next<WritevFunction>("writev");
    if (!isFailingFile(descriptor))
        return real(descriptor, parts, numParts);
    size_t count = 0;
    for (int i = 0; i < numParts; ++i)
        count += parts[i].iov_len;
    ssize_t allowed = allowedBytes(descriptor, count, ::lseek(descriptor, 0, SEEK_CUR));
    if (allowed < 0)
        return -1;
    // The parts up to the bytes allowed.
    std::vector<iovec> kept;
    for (int i = 0; i < numParts && allowed > 0; ++i)
    {
        size_t const length = std::min(parts[i].iov_len, static_cast<size_t>(allowed));
        kept.push_back({parts[i].iov_base, length});
        allowed -= static_cast<ssize_t>(length);
    }
    return real(descriptor, kept.data(), static_cast<int>(kept.size()));
}

extern "C" ssize_t pwrite(int descriptor, void const* data, size_t count, off_t offset)
{
    static auto const real = next<PwriteFunction>("pwrite");
    ssize_t const allowed = allowedBytes(descriptor, count, offset);
    return allowed < 0 ? -1 : real(descriptor, data, static_cast<size_t>(allowed), offset);
}

extern "C" ssize_t pwrite64(int descriptor, void const* data, size_t count, off_t offset)
{
    return pwrite(descriptor, data, count, offset);
}

extern "C" ssize_t read(int descriptor, void* data, size_t count)
{
    static auto const real = next<ReadFunction>("read");
    if (std::getenv("ZET_FAIL_READS_FILE") != nullptr && readFails(descriptor, count, ::lseek(descriptor, 0, SEEK_CUR)))
    {
        errno = EIO;
        return -1;
    }
    return real(descriptor, data, count);
}

extern "C" ssize_t pread(int descriptor, void* data, size_t count, off_t offset)
{
    static auto const real = next<PreadFunction>("pread");
    if (readFails(descriptor, count, offset))
    {
        errno = EIO;
        return -1;
    }
    return real(descriptor, data, count, offset);
}

extern "C" ssize_t pread64(int descriptor, void* data, size_t count, off_t offset)
{
    return pread(descriptor, data, count, offset);
}

extern "C" int fallocate(int descriptor, int mode, off_t offset, off_t length)
{
    static auto const real = next<FallocateFunction>("fallocate");
    char const* const past = std::getenv("ZET_THROW_SETTING_ASIDE_PAST");
    if (past != nullptr && offset + length > static_cast<off_t>(std::strtoll(past, nullptr, 10)))
    {
        if (!onTheWritingThread())
        {
            if (!thrownSettingAside.exchange(true))
                throw std::bad_alloc();
        }
        else
            for (int waited = 0; waited < 1000 && !thrownSettingAside.load(); ++waited)
                ::usleep(10000);
    }
    return real(descriptor, mode, offset, length);
}

extern "C" int fallocate64(int descriptor, int mode, off_t offset, off_t length)
{
    return fallocate(descriptor, mode, offset, length);
}
