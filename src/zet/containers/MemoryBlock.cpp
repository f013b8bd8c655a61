/*
 * Tracks the byte count beside a HeapBlock, taking a fresh allocation when there is none and
 * reallocating otherwise, so existing bytes survive a resize.
 */
#include "zet/containers/MemoryBlock.h"

#include <cstring>

namespace zet
{

void MemoryBlock::SetSize(unsigned long newSize, bool initialiseToZero)
{
    if (newSize == size)
        return;
    if (newSize == 0)
    {
        // Zero frees the block rather than keeping an empty allocation.
        storage.Release();
        size = 0;
        return;
    }
    if (storage.Get() == nullptr)
        storage.Allocate(newSize, initialiseToZero);
    else
    {
        storage.Realloc(newSize, 1);
        // Only the bytes past the old size are zeroed: growing from 8 to 12 bytes zeroes bytes 8
        // to 11.
        if (initialiseToZero && newSize > size)
            std::memset(storage.Get() + size, 0, newSize - size);
    }
    size = newSize;
}

void MemoryBlock::EnsureSize(unsigned long minimumSize, bool initialiseToZero)
{
    if (size < minimumSize)
        SetSize(minimumSize, initialiseToZero);
}

String MemoryBlock::ToString() const
{
    // An empty block gives an empty string without reading through a null pointer.
    if (size == 0)
        return String();
    return String(CharPointer(storage.Get()), size);
}

} // namespace zet
