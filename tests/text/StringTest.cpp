#include "text/String.h"

#include <gtest/gtest.h>

using zet::String;

TEST(StringTest, Builds)
{
    EXPECT_EQ(String(-7), "-7");
}
