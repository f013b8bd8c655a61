/*
 * Tests the container classes: a counted Vector starts zero-filled, copies and assignments
 * reproduce the source exactly, and a failing PushBack turns any thrown value into a
 * zet::Exception with a matching message and a report on standard error. For OwnedVector, the
 * tests check that destruction and ResizeAndDelete delete exactly the non-null pointers past the
 * kept count, in index order.
 */
#include "zet/math/Vector.h"

#include "support/ScopedNotificationType.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

using zet::OwnedVector;
using zet::Vector;

namespace
{
// Copies through the iterators into a std::vector, so EXPECT_EQ can compare and print the whole
// contents at once.
std::vector<int> elementsOf(Vector<int> const& v)
{
    return std::vector<int>(v.begin(), v.end());
}
} // namespace

TEST(VectorTest, CountConstructionStartsAtZero)
{
    Vector<double> const v(5);
    EXPECT_EQ(v.Size(), 5u);
    for (double value : v)
        EXPECT_EQ(value, 0.0);
}

TEST(VectorTest, CopiesTakeTheSourceCountAndElements)
{
    Vector<int> source;
    for (int value : {4, 5, 6})
        source.PushBack(value);

    Vector<int> copy(source);
    EXPECT_EQ(elementsOf(copy), (std::vector<int>{4, 5, 6}));

    // The target starts with 10 elements, then 1 element below, so assignment must both shrink and
    // grow to exactly the source's three.
    Vector<int> longer(10);
    longer = source;
    EXPECT_EQ(elementsOf(longer), (std::vector<int>{4, 5, 6}));

    Vector<int> shorter(1);
    shorter = source;
    EXPECT_EQ(elementsOf(shorter), (std::vector<int>{4, 5, 6}));

    // Assigning through a reference is self-assignment; the contents must come through unchanged.
    auto& alias = source;
    source = alias;
    EXPECT_EQ(elementsOf(source), (std::vector<int>{4, 5, 6}));

    copy[0] = 40;
    EXPECT_EQ(source[0], 4) << "a copy must not share elements";
}

namespace
{
/** An element whose copy fails the way the test chooses. */
template <typename Failure>
struct FailsWhenCopied
{
    FailsWhenCopied() = default;
    // Only the copy constructor throws, so the failure happens while PushBack copies the element
    // in.
    FailsWhenCopied(FailsWhenCopied const&) { throw Failure(); }
};

struct Boom : std::runtime_error
{
    Boom() : std::runtime_error("boom") {}
};

template <typename Failure>
zet::String pushBackFailure()
{
    Vector<FailsWhenCopied<Failure>> v;
    try
    {
        v.PushBack(FailsWhenCopied<Failure>());
    }
    catch (zet::Exception const& e)
    {
        // A failed PushBack must leave the vector empty, not holding a half-added element.
        EXPECT_EQ(v.Size(), 0u);
        return e.GetMessage();
    }
    // Reached only if no zet::Exception was thrown; the empty string then fails the caller's
    // comparison too.
    ADD_FAILURE() << "no zet::Exception";
    return {};
}
} // namespace

TEST(VectorTest, PushBackTurnsEveryFailureIntoALibraryError)
{
    ScopedNotificationType const quiet(zet::ConsoleLog::NotificationType::StandardError);
    testing::internal::CaptureStderr();
    EXPECT_EQ(pushBackFailure<std::bad_alloc>(), "out of memory occured");
    EXPECT_EQ(pushBackFailure<Boom>(), "exception boom occured");
    // An int is not a standard exception, so no message can be taken from it.
    EXPECT_EQ(pushBackFailure<int>(), "unknown exception");
    auto const printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Exception occured in file \"Vector.h\" (line "), std::string::npos) << printed;
}

namespace
{
struct Tracked
{
    explicit Tracked(std::vector<int>& deleted_, int id_) : deleted(deleted_), id(id_) {}
    // Each destruction appends its id to the shared list, making both which objects were deleted
    // and their order visible.
    ~Tracked() { deleted.push_back(id); }
    std::vector<int>& deleted;
    int id;
};
} // namespace

TEST(OwnedVectorTest, DeletesItsElementsAndSkipsNullSlots)
{
    std::vector<int> deleted;
    {
        OwnedVector<Tracked> v(3);
        v[0] = new Tracked(deleted, 0);
        v[2] = new Tracked(deleted, 2);
    }
    // Slot 1 was never set and stays null; the others are deleted in index order, 0 then 2.
    EXPECT_EQ(deleted, (std::vector<int>{0, 2}));
}

TEST(OwnedVectorTest, ResizeAndDeleteDeletesOnlyFromTheNewCountOn)
{
    std::vector<int> deleted;
    OwnedVector<Tracked> v;
    for (int id = 0; id < 4; ++id)
        v.PushBack(new Tracked(deleted, id));

    v.ResizeAndDelete(2);
    EXPECT_EQ(deleted, (std::vector<int>{2, 3}));
    ASSERT_EQ(v.Size(), 2u);
    EXPECT_EQ(v[1]->id, 1);

    // Growing back to 4 adds null slots and deletes nothing, so the list still holds only ids 2
    // and 3.
    v.ResizeAndDelete(4);
    EXPECT_EQ(v[2], nullptr);
    EXPECT_EQ(v[3], nullptr);
    EXPECT_EQ(deleted.size(), 2u);
}
