#pragma once

namespace zet
{

/** Owns one open platform file descriptor and closes it exactly once. */
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) noexcept : descriptor(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor() { Close(); }

    bool IsOpen() const noexcept { return descriptor >= 0; }
    int Get() const noexcept { return descriptor; }

    /** Closes now; false when the system reports that written data may be lost. */
    bool Close() noexcept;

    /** A second descriptor on the same open file (closed on exec); not open when the
        system refuses one. */
    FileDescriptor Duplicate() const noexcept;

    /** Writes all bytes at the current offset, resuming after interruptions and partial
        writes. Returns the count written: short only when the system reports an error,
        0 when not open. */
    unsigned long long WriteAll(void const* data, unsigned long long numBytes) const noexcept;
    /** WriteAll of first and then second, in one request where the system takes both. */
    unsigned long long WriteAll(void const* first, unsigned long long firstBytes, void const* second,
                                unsigned long long secondBytes) const noexcept;
    /** WriteAll at offset, leaving the descriptor's own offset where it is. */
    unsigned long long WriteAllAt(unsigned long long offset, void const* data,
                                  unsigned long long numBytes) const noexcept;

private:
    int descriptor = -1;
};

} // namespace zet
