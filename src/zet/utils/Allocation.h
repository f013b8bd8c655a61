#pragma once

#include "zet/text/String.h"
#include "zet/utils/Backtrace.h"

#include <new>
#include <stdexcept>
#include <vector>

namespace zet
{

/** Thin wrappers: a null result is returned as it is. */
void* Malloc(unsigned long size);
void* Realloc(void* pointer, unsigned long size);
void Free(void* pointer);

/** Raise the short-form library errors of a failed allocating operation:
    "out of memory occured in …", "exception … occured in …", "unknown exception occured in …". */
[[noreturn]] void RaiseOutOfMemory(String const& callerName);
[[noreturn]] void RaiseAllocationFailure(std::exception const& e, String const& callerName);
[[noreturn]] void RaiseUnknownAllocationFailure(String const& callerName);

/** Runs an allocating operation and turns any failure into a library error naming the
    function that called the allocating operation. Always inlined, so the caller's name
    sits at a fixed depth of the stack. */
template <typename Operation>
[[gnu::always_inline]] inline void GuardAllocation(Operation&& operation)
{
    try
    {
        operation();
    }
    catch (std::bad_alloc const&)
    {
        RaiseOutOfMemory(Backtrace::GetCallerFunctionName());
    }
    catch (std::exception const& e)
    {
        RaiseAllocationFailure(e, Backtrace::GetCallerFunctionName());
    }
    catch (...)
    {
        RaiseUnknownAllocationFailure(Backtrace::GetCallerFunctionName());
    }
}

/** Brings v to n elements; growing value-initialises, and a failure to grow becomes a
    library error instead of std::bad_alloc. */
template <typename T>
[[gnu::noinline]] void ResizeVector(std::vector<T>& v, unsigned long n)
{
    if (n <= v.size())
        v.resize(n);
    else
        GuardAllocation([&] { v.resize(n); });
}

} // namespace zet
