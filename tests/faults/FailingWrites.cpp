// Preloaded into a program under test, fails the writes to one named file the way a full
// disk does, so that the program's handling of a failing output can be checked end to end:
//   ZET_FAIL_WRITES_FILE  the file's full path
//   ZET_FAIL_WRITES_AT    a byte offset
//   ZET_FAIL_WRITES_HEADER  when set, only the first write into the file's first 64 bytes
//                         after the file has grown past the offset fails (a header refresh);
//                         otherwise every write past the offset fails, a write that
//                         crosses it after writing the bytes before it.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using WriteFunction = ssize_t (*)(int, void const*, size_t);
using PwriteFunction = ssize_t (*)(int, void const*, size_t, off_t);

constexpr off_t headerBytes = 64;
bool headerFailed = false;

bool isFailingFile(int descriptor)
{
    char const* const path = std::getenv("ZET_FAIL_WRITES_FILE");
    if (path == nullptr)
        return false;
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    ssize_t const length = ::readlink(link, target, sizeof target - 1);
    return length > 0 && std::string(target, static_cast<size_t>(length)) == path;
}

off_t failingOffset()
{
    char const* const text = std::getenv("ZET_FAIL_WRITES_AT");
    return text == nullptr ? 0 : static_cast<off_t>(std::strtoll(text, nullptr, 10));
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
