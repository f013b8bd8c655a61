#pragma once

#include "zet/containers/HeapBlock.h"
#include "zet/text/String.h"

namespace zet
{

/** A growable block of bytes that reads can fill. */
class MemoryBlock
{
public:
    MemoryBlock() = default;

    /** Resizes, keeping the content; bytes added are zeroed on request. */
    void SetSize(unsigned long newSize, bool initialiseToZero);
    /** Grows to at least minimumSize; never shrinks. */
    void EnsureSize(unsigned long minimumSize, bool initialiseToZero);

    /** Exactly the block's bytes, embedded NULs included. */
    String ToString() const;

    char* GetData() const noexcept { return storage.Get(); }
    unsigned long GetSize() const noexcept { return size; }

private:
    HeapBlock<char> storage;
    unsigned long size = 0;
};

} // namespace zet
