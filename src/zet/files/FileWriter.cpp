/*
 * Writes a file through a descriptor that is either opened for appending or created exclusively.
 * The position starts at the descriptor's offset after opening and grows by the bytes each write
 * reports written. Every typed write turns its value into file byte order and goes through the
 * two-buffer Write. WriteAt writes at a given offset and leaves the position alone. Truncate and
 * Reserve change the file's size and disk allocation. CloseAndRemove deletes the file only while
 * its name still leads to the open file.
 */
#include "zet/files/FileWriter.h"

#include "zet/files/FileByteOrder.h"
#include "zet/files/FileHandle.h"
#include "zet/utils/Exception.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zet
{
FileWriter::FileWriter(File const& file_, Opening opening) : file(file_)
{
    if (!file.CreateDirectoryFor())
        ZET_THROW("Couldnt create or write in folder " + file.getPathUpToLastSlash().Quoted('"'));

    handle = FileDescriptor(opening == Opening::CreateNew ? FileHandle::CreateFileForWriting(file)
                                                          : FileHandle::OpenFileForWriting(file));
    // For an appended file this offset is its old end. If lseek fails, the handle is closed, so
    // every later write fails and the position stays 0.
    off_t const offset = ::lseek(handle.Get(), 0, SEEK_CUR);
    if (offset < 0)
        handle.Close();
    else
        position = offset;
}

bool FileWriter::SetPosition(unsigned long long newPosition)
{
    // Asking for the current position costs no system call.
    if (static_cast<unsigned long long>(position) == newPosition)
        return true;
    // Values beyond off_t's range turn negative under this cast and are refused below.
    auto const wanted = static_cast<off_t>(newPosition);
    if (!handle.IsOpen() || wanted < 0 || ::lseek(handle.Get(), wanted, SEEK_SET) != wanted)
    {
        // Gives -1, which GetPosition reports with all bits set.
        position = -1;
        return false;
    }
    position = wanted;
    return true;
}

bool FileWriter::Write(void const* data, unsigned long numBytes)
{
    // An empty first buffer sends single writes down the same path as paired ones.
    return Write(nullptr, 0, data, numBytes);
}

bool FileWriter::Write(void const* first, unsigned long firstBytes, void const* second, unsigned long secondBytes)
{
    unsigned long long const written = handle.WriteAll(first, firstBytes, second, secondBytes);
    // Counts the bytes that landed even when the write fell short.
    position += static_cast<long long>(written);
    return written == firstBytes + secondBytes;
}

bool FileWriter::WriteAt(unsigned long long at, void const* data, unsigned long numBytes)
{
    // A positioned write, so the position and the descriptor offset stay where they are.
    return handle.WriteAllAt(at, data, numBytes) == numBytes;
}

template <typename Value, bool isBigEndian>
bool FileWriter::writeValue(Value value)
{
    auto const bytes = BytesInFileOrder<Value, isBigEndian>(value);
    return Write(bytes.data(), bytes.size());
}

bool FileWriter::WriteByte(char value)
{
    return writeValue<char, false>(value);
}

bool FileWriter::WriteShort(short value)
{
    return writeValue<short, false>(value);
}

bool FileWriter::WriteShortBigEndian(short value)
{
    return writeValue<short, true>(value);
}

bool FileWriter::WriteInt(int value)
{
    return writeValue<int, false>(value);
}

bool FileWriter::WriteIntBigEndian(int value)
{
    return writeValue<int, true>(value);
}

bool FileWriter::WriteInt64(long long value)
{
    return writeValue<long long, false>(value);
}

bool FileWriter::WriteInt64BigEndian(long long value)
{
    return writeValue<long long, true>(value);
}

bool FileWriter::WriteDouble(double value)
{
    static_assert(sizeof(double) == 8, "binary64 expected");
    return writeValue<double, false>(value);
}

bool FileWriter::WriteRepeatedByte(unsigned char value, unsigned long count)
{
    // Written in chunks: the same bytes and the same position as one write per byte.
    unsigned char chunk[4096];
    std::memset(chunk, value, sizeof(chunk));
    while (count > 0)
    {
        // A count of 10000 goes out as 4096, 4096 and 1808 bytes. A failing chunk stops the loop
        // and leaves the earlier chunks written.
        unsigned long const size = std::min<unsigned long>(count, sizeof(chunk));
        if (!Write(chunk, size))
            return false;
        count -= size;
    }
    return true;
}

bool FileWriter::Truncate(unsigned long long size)
{
    auto const length = static_cast<off_t>(size);
    return handle.IsOpen() && length >= 0 && ::ftruncate(handle.Get(), length) == 0;
}

bool FileWriter::Reserve(unsigned long long offset, unsigned long long length)
{
    auto const start = static_cast<off_t>(offset);
    auto const size = static_cast<off_t>(length);
    // fallocate refuses a zero length, so it is turned down here first.
    if (!handle.IsOpen() || start < 0 || size <= 0)
        return false;
    // Files in memory are checked first, so fallocate is never asked for them.
    return !IsInMemory() && ::fallocate(handle.Get(), FALLOC_FL_KEEP_SIZE, start, size) == 0;
}

bool FileWriter::IsInMemory() const
{
    // Asked once and cached in a mutable optional. A handle that is closed at the first call
    // caches false.
    if (!isInMemory.has_value())
    {
        struct statfs system
        {
        };
        isInMemory = handle.IsOpen() && ::fstatfs(handle.Get(), &system) == 0 &&
                     (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC);
    }
    return *isInMemory;
}

void FileWriter::CloseAndRemove()
{
    struct stat open {};
    // Compares the device and inode of the open descriptor with those that the name now leads to.
    // A mismatch means the name was reused, and then nothing is deleted.
    bool const ours = handle.IsOpen() && ::fstat(handle.Get(), &open) == 0 &&
                      file.GetIdentity() == File::Identity{open.st_dev, open.st_ino};
    // Closed in every case. A handle that was already closed gives ours as false, so no file is
    // deleted.
    handle.Close();
    if (ours)
        file.DeleteFile();
}

bool FileWriter::Close()
{
    return handle.Close();
}

} // namespace zet
