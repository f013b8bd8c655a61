#pragma once

namespace zet
{

class MemoryBlock;

/** Unbuffered binary input with explicit byte order. A typed read that gets fewer bytes
    than its width gives 0, never a partial value. */
class InputStream
{
public:
    virtual ~InputStream() = default;

    virtual long long GetTotalLength() = 0;
    virtual bool IsExhausted() = 0;
    /** Reads up to numBytes; returns the count read (0 for numBytes below 1). */
    virtual long long Read(void* destination, long long numBytes) = 0;
    virtual long long GetPosition() = 0;
    virtual bool SetPosition(long long position) = 0;

    char ReadByte();
    short ReadShort();
    short ReadShortBigEndian();
    int ReadInt();
    int ReadIntBigEndian();
    unsigned int ReadUnsignedInt();
    unsigned int ReadUnsignedIntBigEndian();
    long long ReadInt64();

    /** Reads until numBytes are in or the stream gives no more, resuming after short
        reads; the count read. */
    long long ReadFully(void* destination, long long numBytes);

    /** Advances by numBytes through Read, so a pending seek is honoured; stops at the
        end of the stream. */
    void SkipNextBytes(long long numBytes);

    /** Sizes block to the bytes read and fills it; a negative numBytes means the rest of
        the stream. One call moves at most 2147483647 bytes. */
    long long ReadIntoMemoryBlock(MemoryBlock& block, long numBytes);
};

} // namespace zet
