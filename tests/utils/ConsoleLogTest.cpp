/*
 * Checks where ConsoleLog::Print sends a message under each notification type, set through a
 * ScopedNotificationType for the duration of a test. Standard output and standard error each
 * receive the text followed by two line ends. Silent, and a value outside the enumeration, write
 * nothing to either stream. The system-log type writes one prefixed line to standard error.
 */
#include "zet/utils/ConsoleLog.h"

#include "support/ScopedNotificationType.h"

#include <gtest/gtest.h>

#include <unistd.h>

using zet::ConsoleLog;

struct DestinationCase
{
    char const* name;
    ConsoleLog::NotificationType type;
    std::string expectedOut;
    std::string expectedErr;
};

class ConsoleLogDestinationTest : public testing::TestWithParam<DestinationCase>
{
};

TEST_P(ConsoleLogDestinationTest, DeliversTheTextAndTwoLineEnds)
{
    auto const c = GetParam();
    ScopedNotificationType const log(c.type);
    // Both streams are captured before Print, so any text on the wrong stream is caught as well.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ConsoleLog::Print(zet::String("hello"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expectedOut);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expectedErr);
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, ConsoleLogDestinationTest,
    testing::Values(DestinationCase{"StandardOutput", ConsoleLog::NotificationType::StandardOutput, "hello\n\n", ""},
                    DestinationCase{"StandardError", ConsoleLog::NotificationType::StandardError, "", "hello\n\n"},
                    DestinationCase{"Silent", ConsoleLog::NotificationType::Silent, "", ""},
                    DestinationCase{"OutOfRange", static_cast<ConsoleLog::NotificationType>(7), "", ""}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(ConsoleLogTest, TheSystemLogCopiesTheMessageToStandardError)
{
    ScopedNotificationType const log(ConsoleLog::NotificationType::SystemLog);
    testing::internal::CaptureStderr();
    ConsoleLog::Print(zet::String("hello"));
    // The copy on standard error carries a "zet[<pid>]: " prefix and ends in a single line end,
    // unlike the two line ends of the plain destinations.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zet[" + std::to_string(getpid()) + "]: hello\n");
}
