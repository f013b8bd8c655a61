/*
 * Opens files as descriptors that close on exec, creating new ones with mode 0644 less the umask,
 * and turns a failed open into an exception that names the file and the system's reason.
 */
#include "zet/files/FileHandle.h"

#include "zet/utils/Exception.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zet
{
namespace
{
int openOrThrow(File const& file, int flags)
{
    int const descriptor = ::open(file.GetFullPathName().GetCharPointer().GetAddress(), flags | O_CLOEXEC, 0644);
    // With O_EXCL, an existing file gets its own message.
    if (descriptor == -1 && errno == EEXIST && (flags & O_EXCL) != 0)
        ZET_THROW("File already exists " + file.GetFullPathName().Quoted('"'));
    if (descriptor == -1)
        ZET_THROW("Couldnt open file " + file.GetFullPathName().Quoted('"') + ": " + std::strerror(errno));
    return descriptor;
}
} // namespace

int FileHandle::OpenFileForReading(File const& file)
{
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it changes nothing
    // for regular files.
    return ReraiseWithLocation(__FILE__, __LINE__, [&] { return openOrThrow(file, O_RDONLY | O_NONBLOCK); });
}

int FileHandle::OpenFileForWriting(File const& file)
{
    return ReraiseWithLocation(__FILE__, __LINE__, [&] {
        int const descriptor = openOrThrow(file, O_RDWR | O_CREAT);
        ::lseek(descriptor, 0, SEEK_END);
        return descriptor;
    });
}

int FileHandle::CreateFileForWriting(File const& file)
{
    // O_EXCL makes this fail rather than open a file that already exists.
    return ReraiseWithLocation(__FILE__, __LINE__, [&] { return openOrThrow(file, O_RDWR | O_CREAT | O_EXCL); });
}

} // namespace zet
