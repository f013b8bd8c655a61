/*
 * Tests zet's allocation helpers. ResizeVector must keep elements, value-initialise growth and
 * leave a vector unchanged when growth fails. Every failure must become a zet::Exception whose
 * message names the calling function and whose short form is printed to standard error. Malloc,
 * Realloc and Free must keep content and accept a null pointer. failureMessage captures stderr
 * around an operation and returns the raised message for comparison.
 */
#include "zet/utils/Allocation.h"

#include "support/ImpossibleAllocation.h"
#include "support/ScopedNotificationType.h"
#include "zet/utils/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

// Not in an anonymous namespace, and never cloned by the optimiser: the executable exports
// these names, which is how the allocation messages can name them.
namespace allocation_test
{
// noipa keeps this function from being inlined or analysed across calls, so it stays a real frame
// under its own name; 2^59 doubles would need 2^62 bytes.
[[gnu::noipa]] std::size_t growToImpossibleSize(std::vector<double>& v)
{
    zet::ResizeVector(v, 1ULL << 59);
    return v.size(); // keeps this frame on the stack: no tail call
}

template <typename T>
[[gnu::noipa]] std::size_t growByOne(std::vector<T>& v)
{
    zet::ResizeVector(v, v.size() + 1);
    return v.size();
}
} // namespace allocation_test

TEST(ResizeVectorTest, KeepsElementsAndValueInitialisesGrowth)
{
    std::vector<int> v{1, 2, 3};
    int const* const data = v.data();

    // Resizing to the current size keeps the same storage.
    zet::ResizeVector(v, 3);
    EXPECT_EQ(v.data(), data);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 3}));

    zet::ResizeVector(v, 2);
    EXPECT_EQ(v, (std::vector<int>{1, 2}));

    zet::ResizeVector(v, 5);
    EXPECT_EQ(v, (std::vector<int>{1, 2, 0, 0, 0}));
}

namespace
{
/** The message of the library error that the operation raised, checking that its short
    form was printed; empty when something else happened. */
template <typename Operation>
std::string failureMessage(Operation operation)
{
    testing::internal::CaptureStderr();
    std::string message;
    try
    {
        operation();
        ADD_FAILURE() << "nothing was raised";
    }
    catch (zet::Exception const& e)
    {
        message = e.what();
    }
    catch (...)
    {
        ADD_FAILURE() << "something other than zet::Exception escaped";
    }
    // The short form printed to stderr is the message after a fixed prefix, followed by four
    // newlines.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception occured : " + message + "\n\n\n\n");
    return message;
}
} // namespace

class ResizeVectorFailureTest : public testing::Test
{
protected:
    ScopedNotificationType const log{zet::ConsoleLog::NotificationType::StandardError};
};

TEST_F(ResizeVectorFailureTest, OutOfMemoryNamesTheCallingFunction)
{
    SKIP_UNLESS_IMPOSSIBLE_ALLOCATIONS_THROW();
    std::vector<double> v(3, 1.5);
    EXPECT_EQ(failureMessage([&] { allocation_test::growToImpossibleSize(v); }),
              "out of memory occured in allocation_test::growToImpossibleSize(std::vector<double, "
              "std::allocator<double> >&)");
    EXPECT_EQ(v, (std::vector<double>(3, 1.5))) << "a failed growth leaves the vector as it was";
}

namespace allocation_test
{
template <typename Failure>
struct FailsWhenMade
{
    // Constructing an element throws, so any growth of a vector of these fails with Failure while
    // making the new element.
    FailsWhenMade() { throw Failure(); }
};

struct Refused : std::runtime_error
{
    Refused() : std::runtime_error("refused") {}
};
} // namespace allocation_test

namespace
{
template <typename Failure>
std::string growthFailure()
{
    std::vector<allocation_test::FailsWhenMade<Failure>> v;
    return failureMessage([&] { allocation_test::growByOne(v); });
}
} // namespace

TEST_F(ResizeVectorFailureTest, EveryFailureIsTranslated)
{
    auto const expectTranslated = [](std::string const& message, std::string const& start) {
        // rfind at position 0 only matches at the start, so this checks the prefix.
        EXPECT_EQ(message.rfind(start, 0), 0u) << message;
        EXPECT_NE(message.find("allocation_test::growByOne<"), std::string::npos) << message;
    };
    // Three kinds of failure, each with its own prefix: bad_alloc, a std::exception whose what()
    // text "refused" appears in the message, and a thrown int that is no exception type.
    expectTranslated(growthFailure<std::bad_alloc>(), "out of memory occured in ");
    expectTranslated(growthFailure<allocation_test::Refused>(), "exception refused occured in ");
    expectTranslated(growthFailure<int>(), "unknown exception occured in ");
}

TEST(AllocationTest, MallocReallocAndFreeKeepContentAndAcceptNull)
{
    auto* block = static_cast<char*>(zet::Malloc(4));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(zet::Realloc(block, 1 << 16));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    zet::Free(block);
    zet::Free(nullptr);
}
