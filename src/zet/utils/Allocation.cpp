/*
 * Forwards raw allocation to the C library and builds the short-form library errors thrown when an
 * allocating operation fails, each message naming the calling function.
 */
#include "zet/utils/Allocation.h"

#include "zet/utils/Exception.h"

#include <cstdlib>

namespace zet
{
namespace
{
[[noreturn]] void raiseShortForm(String const& message)
{
    throw Exception(message, "", 0, false, false);
}
} // namespace

void* Malloc(unsigned long size)
{
    return std::malloc(size);
}

void* Realloc(void* pointer, unsigned long size)
{
    return std::realloc(pointer, size);
}

void Free(void* pointer)
{
    if (pointer != nullptr)
        std::free(pointer);
}

void RaiseOutOfMemory(String const& callerName)
{
    raiseShortForm(String("out of memory occured in ") + callerName);
}

void RaiseAllocationFailure(std::exception const& e, String const& callerName)
{
    raiseShortForm(String("exception ") + e.what() + " occured in " + callerName);
}

void RaiseUnknownAllocationFailure(String const& callerName)
{
    raiseShortForm(String("unknown exception occured in ") + callerName);
}

} // namespace zet
