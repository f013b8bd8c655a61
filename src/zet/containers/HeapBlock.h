#pragma once

#include "zet/utils/Allocation.h"

#include <cstdlib>
#include <new>

namespace zet
{

/** One owning pointer to a block from the library's allocation functions. */
template <typename T>
class HeapBlock
{
public:
    HeapBlock() = default;
    HeapBlock(HeapBlock const&) = delete;
    HeapBlock& operator=(HeapBlock const&) = delete;
    ~HeapBlock() { Free(data); }

    /** Frees the current block and takes a new one of numBytes, zeroed on request. */
    [[gnu::noinline]] void Allocate(unsigned long numBytes, bool initialiseToZero)
    {
        GuardAllocation([&] {
            Release();
            data = static_cast<T*>(initialiseToZero ? std::calloc(numBytes, 1) : Malloc(numBytes));
            throwIfMissing(numBytes);
        });
    }

    /** Grows or shrinks the block, keeping its content. */
    [[gnu::noinline]] void Realloc(unsigned long numElements, unsigned long elementSize)
    {
        GuardAllocation([&] {
            unsigned long numBytes = 0;
            // A size that does not fit is as unobtainable as any other.
            if (__builtin_mul_overflow(numElements, elementSize, &numBytes))
                throw std::bad_alloc();
            if (numBytes == 0)
            {
                Release();
                return;
            }
            void* resized = data == nullptr ? Malloc(numBytes) : zet::Realloc(data, numBytes);
            if (resized != nullptr)
                data = static_cast<T*>(resized);
            throwIfMissing(numBytes, resized);
        });
    }

    void Release() noexcept
    {
        Free(data);
        data = nullptr;
    }

    T* Get() const noexcept { return data; }

private:
    void throwIfMissing(unsigned long numBytes) const { throwIfMissing(numBytes, data); }
    static void throwIfMissing(unsigned long numBytes, void const* block)
    {
        if (block == nullptr && numBytes > 0)
            throw std::bad_alloc();
    }

    T* data = nullptr;
};

} // namespace zet
