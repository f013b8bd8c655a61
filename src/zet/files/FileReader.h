#pragma once

#include "zet/files/File.h"
#include "zet/files/FileDescriptor.h"
#include "zet/files/InputStream.h"

namespace zet
{

/** Unbuffered reading of a file. Each object reads from its own position, copies
    included, so repositioning costs nothing until the next read. */
class FileReader : public InputStream
{
public:
    explicit FileReader(File const& file);
    /** Reads on through a descriptor of its own, from the same position. */
    FileReader(FileReader const& other);
    FileReader& operator=(FileReader const&) = delete;
    ~FileReader() override = default;

    long long GetTotalLength() override { return totalLength; }
    long long GetSize() const { return totalLength; }
    bool IsExhausted() override { return position >= totalLength; }
    long long GetPosition() override { return position; }
    /** Clamps to the file; always true. */
    bool SetPosition(long long newPosition) override;
    File const& GetFileName() const { return file; }

    /** One platform read at the position; 0 for numBytes below 1 and when the system
        reports an error, short near the end of the file. */
    long long Read(void* destination, long long numBytes) override;
    long long Read(MemoryBlock& block, unsigned long numBytes);

private:
    File file;
    // The file size taken once at construction.
    long long totalLength = 0;
    long long position = 0;
    FileDescriptor handle;
};

} // namespace zet
