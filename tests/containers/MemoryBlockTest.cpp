/*
 * Tests MemoryBlock and HeapBlock sizing. When growing, they must keep the existing bytes and zero
 * only the added ones, if asked to. EnsureSize never shrinks, a size of 0 frees the data, and
 * ToString keeps embedded NUL bytes. Sizes that cannot be obtained, including element counts whose
 * byte total overflows, must throw zet::Exception and leave the block unchanged.
 */
#include "zet/containers/HeapBlock.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/utils/ConsoleLog.h"
#include "zet/utils/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

using zet::MemoryBlock;

TEST(MemoryBlockTest, GrowingKeepsContentAndZeroesOnlyWhatWasAdded)
{
    MemoryBlock block;
    EXPECT_EQ(block.GetData(), nullptr);
    EXPECT_EQ(block.GetSize(), 0u);

    block.SetSize(4, false);
    std::memcpy(block.GetData(), "abcd", 4);
    block.SetSize(8, true);
    ASSERT_EQ(block.GetSize(), 8u);
    EXPECT_EQ(block.ToString().ToStdString(), std::string("abcd\0\0\0\0", 8));

    // After shrinking to 2 bytes, growing to 3 zeroes the third byte instead of bringing back the
    // old 'c'.
    block.SetSize(2, true);
    block.SetSize(3, true);
    EXPECT_EQ(block.ToString().ToStdString(), std::string("ab\0", 3));

    // A size below the current one leaves the block at 3 bytes.
    block.EnsureSize(1, false);
    EXPECT_EQ(block.GetSize(), 3u);
    block.EnsureSize(5, true);
    EXPECT_EQ(block.ToString().ToStdString(), std::string("ab\0\0\0", 5));

    // Size 0 releases the data, so GetData returns null again.
    block.SetSize(0, false);
    EXPECT_EQ(block.GetData(), nullptr);
    EXPECT_EQ(block.GetSize(), 0u);
    EXPECT_TRUE(block.ToString().IsEmpty());

    block.SetSize(3, true);
    EXPECT_EQ(block.ToString().ToStdString(), std::string(3, '\0'));
}

TEST(MemoryBlockTest, ToStringKeepsEmbeddedNulBytes)
{
    MemoryBlock block;
    block.SetSize(3, false);
    std::memcpy(block.GetData(), "a\0b", 3);
    EXPECT_EQ(block.ToString().Length(), 3u);
    EXPECT_EQ(block.ToString().ToStdString(), std::string("a\0b", 3));
}

TEST(MemoryBlockTest, UnobtainableSizesRaiseOutOfMemoryAndKeepTheBlock)
{
    zet::ConsoleLog::SetNotificationType(zet::ConsoleLog::NotificationType::StandardError);
    ::testing::internal::CaptureStderr();

    MemoryBlock block;
    block.SetSize(2, false);
    std::memcpy(block.GetData(), "ok", 2);
    // The throw leaves the block's 2 bytes as they were.
    EXPECT_THROW(block.SetSize(std::numeric_limits<unsigned long>::max() / 2, false), zet::Exception);
    EXPECT_EQ(block.ToString().ToStdString(), "ok");

    // Element count times element size does not fit: never a smaller block.
    zet::HeapBlock<int> ints;
    // Half the largest count times sizeof(int) overflows. Realloc must throw rather than allocate
    // the wrapped, smaller size, and the block stays null.
    EXPECT_THROW(ints.Realloc(std::numeric_limits<unsigned long>::max() / 2, sizeof(int)), zet::Exception);
    EXPECT_EQ(ints.Get(), nullptr);

    std::string const printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("out of memory occured in "), std::string::npos) << printed;
}
