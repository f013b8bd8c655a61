#pragma once

#include <gtest/gtest.h>

// AddressSanitizer's operator new reports an impossible allocation and aborts, whatever
// allocator_may_return_null says, so std::bad_alloc never reaches the code in such a build.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNLESS_IMPOSSIBLE_ALLOCATIONS_THROW()                                                                     \
    GTEST_SKIP() << "AddressSanitizer aborts on an impossible operator new instead of throwing std::bad_alloc"
#else
#define SKIP_UNLESS_IMPOSSIBLE_ALLOCATIONS_THROW() static_cast<void>(0)
#endif
