/*
 * Opens a file for reading, takes its size once with fstat, and serves reads with pread at a
 * position that each object keeps for itself. A copy gets a duplicated descriptor and the same
 * position, then moves on its own. SetPosition only stores a clamped number, and Read advances it
 * by the bytes it actually returned.
 */
#include "zet/files/FileReader.h"

#include "zet/files/FileHandle.h"
#include "zet/utils/Exception.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zet
{

FileReader::FileReader(File const& file_) : file(file_)
{
    if (!file.ExistsAsFile())
        ZET_THROW("File " + file.GetFullPathName().Quoted('"') + " does not exist");

    handle = FileDescriptor(FileHandle::OpenFileForReading(file));

    struct stat info {};
    // When fstat fails, totalLength stays 0, so IsExhausted is true at once and every SetPosition
    // lands on 0.
    if (::fstat(handle.Get(), &info) == 0)
        totalLength = info.st_size;
}

FileReader::FileReader(FileReader const& other)
    : InputStream(other),
      file(other.file),
      totalLength(other.totalLength),
      position(other.position),
      handle(other.handle.Duplicate())
{
}

bool FileReader::SetPosition(long long newPosition)
{
    // With a length of 10, SetPosition(-5) gives 0 and SetPosition(50) gives 10.
    position = std::clamp(newPosition, 0LL, totalLength);
    return true;
}

long long FileReader::Read(void* destination, long long numBytes)
{
    if (numBytes < 1 || !handle.IsOpen())
        return 0;
    // A positioned read: a duplicated descriptor shares its offset with the original, so
    // each object reads at its own position without any seek.
    ssize_t count;
    // Retries a read that a signal interrupted before any data arrived.
    do
        count = ::pread(handle.Get(), destination, static_cast<size_t>(numBytes), position);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        return 0;
    position += count;
    return count;
}

long long FileReader::Read(MemoryBlock& block, unsigned long numBytes)
{
    // ReadIntoMemoryBlock caps the count at what remains and at the int32 maximum before calling
    // Read.
    return ReadIntoMemoryBlock(block, static_cast<long>(numBytes));
}

} // namespace zet
