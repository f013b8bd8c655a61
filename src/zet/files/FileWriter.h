#pragma once

#include "zet/files/File.h"
#include "zet/files/FileDescriptor.h"

#include <optional>

namespace zet
{

/** Unbuffered writing with explicit byte order. Every write answers whether all its
    bytes were written; the position counts the bytes that were. */
class FileWriter
{
public:
    enum class Opening
    {
        AppendToExisting, // an existing file is kept and written from its end
        CreateNew,        // an existing file (another program's) is an error, never shared
    };

    /** Creates the file's folder when missing. */
    explicit FileWriter(File const& file, Opening opening = Opening::AppendToExisting);
    FileWriter(FileWriter const&) = delete;
    FileWriter& operator=(FileWriter const&) = delete;
    ~FileWriter() = default;

    /** All bits set after a failed seek, until the next successful one. */
    unsigned long long GetPosition() const { return static_cast<unsigned long long>(position); }
    File const& GetFileName() const { return file; }
    bool SetPosition(unsigned long long newPosition);

    bool Write(void const* data, unsigned long numBytes);
    /** Writes first and then second as one stretch of the file, in one request. */
    bool Write(void const* first, unsigned long firstBytes, void const* second, unsigned long secondBytes);
    /** Writes the bytes at a position of the file, without moving there. */
    bool WriteAt(unsigned long long at, void const* data, unsigned long numBytes);
    bool WriteByte(char value);
    bool WriteShort(short value);
    bool WriteShortBigEndian(short value);
    bool WriteInt(int value);
    bool WriteIntBigEndian(int value);
    bool WriteInt64(long long value);
    bool WriteInt64BigEndian(long long value);
    /** IEEE 754 binary64, little-endian. */
    bool WriteDouble(double value);
    /** count copies of value; true for count 0. */
    bool WriteRepeatedByte(unsigned char value, unsigned long count);

    /** Cuts the file to size bytes; the position stays where it is. */
    bool Truncate(unsigned long long size);
    /** Asks the file system to set aside length bytes of disk from offset on, past the
        file's end without moving it, so that the writes there find their blocks ready:
        allocating block by block as the writes arrive costs a third of their time on ext4.
        Truncate gives back what the file did not take. False where the file system has
        no such request or no room, and for files in memory (tmpfs), whose pages cost as
        much set aside early as late; the writes then allocate as they go. */
    bool Reserve(unsigned long long offset, unsigned long long length);
    /** Whether the file lies in memory (tmpfs, ramfs), asked once: its pages cost as much
        early as late, and come one by one whatever the writes. */
    bool IsInMemory() const;
    /** Closes the file now; false when the system reports that written data may be lost.
        Every later write fails. */
    bool Close();
    /** Closes the file and removes it from its folder, unless the name leads to another
        file by now (another program's, made after ours was moved away). */
    void CloseAndRemove();

private:
    template <typename Value, bool isBigEndian>
    bool writeValue(Value value);

    File file;
    long long position = 0;
    FileDescriptor handle;
    mutable std::optional<bool> isInMemory;
};

} // namespace zet
