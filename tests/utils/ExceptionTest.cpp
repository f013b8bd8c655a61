/*
 * Tests how a library exception prints itself: once, at construction, on the stream the console
 * log is set to. The long form gives the base name of the source file and the line, and the short
 * form gives only the message. Copying, throwing and catching print nothing, while building one
 * from another exception prints again at the new location. ReraiseWithLocation is checked to pass
 * library exceptions through untouched and to wrap standard and unknown ones with the caller's
 * location, and the exit flag ends the process right after the message.
 */
#include "zet/utils/Exception.h"

#include "support/ScopedNotificationType.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

using zet::ConsoleLog;
using zet::Exception;

namespace
{
std::string const longFormOfX = "Exception occured in file \"c.cpp\" (line 12): \nx\n\n\n\n";
std::string const shortFormOfX = "Exception occured : x\n\n\n\n";
} // namespace

struct PrintedFormCase
{
    char const* sourceFile;
    bool withLocation;
    ConsoleLog::NotificationType destination;
    std::string expected;
};

class ExceptionPrintedFormTest : public testing::TestWithParam<PrintedFormCase>
{
};

TEST_P(ExceptionPrintedFormTest, PrintsOnceOnTheChosenStreamWhenConstructed)
{
    auto const c = GetParam();
    ScopedNotificationType const log(c.destination);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();

    // The fourth argument picks the long form; the fifth, left false here, would end the process
    // after printing, as the death test below shows.
    Exception const e(zet::String("x"), c.sourceFile, 12, c.withLocation, false);

    auto const out = testing::internal::GetCapturedStdout();
    auto const err = testing::internal::GetCapturedStderr();
    bool const toStandardOutput = c.destination == ConsoleLog::NotificationType::StandardOutput;
    EXPECT_EQ(toStandardOutput ? out : err, c.expected);
    // The other stream must stay empty, so the message is never written to both.
    EXPECT_EQ(toStandardOutput ? err : out, "");
    // Whatever directory the given path carries, only the base name is kept.
    EXPECT_EQ(e.GetSourceFileName(), "c.cpp");
    EXPECT_EQ(e.GetSourceLine(), 12u);
    EXPECT_STREQ(e.what(), "x");
}

INSTANTIATE_TEST_SUITE_P(
    FormsAndStreams, ExceptionPrintedFormTest,
    testing::Values(PrintedFormCase{"/a/b/c.cpp", true, ConsoleLog::NotificationType::StandardError, longFormOfX},
                    PrintedFormCase{"/a/b/c.cpp", false, ConsoleLog::NotificationType::StandardError, shortFormOfX},
                    PrintedFormCase{"/a/b/c.cpp", true, ConsoleLog::NotificationType::StandardOutput, longFormOfX},
                    PrintedFormCase{"/a/b/c.cpp", false, ConsoleLog::NotificationType::StandardOutput, shortFormOfX},
                    PrintedFormCase{"c.cpp", true, ConsoleLog::NotificationType::StandardError, longFormOfX}),
    [](auto const& info) {
        // The form and destination alone would give the first and last cases the same name, so a
        // path without a slash adds a suffix; parameterized test names must be unique.
        bool const toError = info.param.destination == ConsoleLog::NotificationType::StandardError;
        bool const bareName = std::string_view(info.param.sourceFile).find('/') == std::string_view::npos;
        return std::string(info.param.withLocation ? "Long" : "Short") + (toError ? "OnStandardError" : "OnStandardOutput") +
               (bareName ? "FromABareFileName" : "");
    });

class ExceptionTest : public testing::Test
{
protected:
    // Points notifications at standard error so that capturing that stream sees what each test
    // prints.
    ScopedNotificationType const log{ConsoleLog::NotificationType::StandardError};
};

TEST_F(ExceptionTest, CopyingThrowingAndCatchingPrintNothing)
{
    testing::internal::CaptureStderr();
    Exception const original(zet::String("x"), "/a/b/c.cpp", 12, true, false);
    // Throws away the print made by construction, so the next capture holds only what copying,
    // throwing and catching write.
    testing::internal::GetCapturedStderr();

    testing::internal::CaptureStderr();
    Exception const copy(original);
    try
    {
        throw copy;
    }
    catch (Exception const& caught)
    {
        EXPECT_STREQ(caught.what(), "x");
        EXPECT_EQ(caught.GetSourceFileName(), "c.cpp");
        EXPECT_EQ(caught.GetSourceLine(), 12u);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ExceptionTest, ReraisingKeepsTheMessageTakesTheNewLocationAndPrintsAgain)
{
    testing::internal::CaptureStderr();
    Exception const inner(zet::String("x"), "/a/b/c.cpp", 12, true, false);
    // Building from another exception keeps its message but takes the new file and line, and
    // prints the long form again, so the capture holds both prints in order.
    Exception const outer(inner, "/d/e/outer.cpp", 40, true, false);
    auto const printed = testing::internal::GetCapturedStderr();

    EXPECT_STREQ(outer.what(), "x");
    EXPECT_EQ(outer.GetSourceFileName(), "outer.cpp");
    EXPECT_EQ(outer.GetSourceLine(), 40u);
    EXPECT_EQ(printed, longFormOfX + "Exception occured in file \"outer.cpp\" (line 40): \nx\n\n\n\n");
}

TEST_F(ExceptionTest, AStandardExceptionGivesItsText)
{
    testing::internal::CaptureStderr();
    Exception const e(std::runtime_error("disk on fire"), "/a/b/c.cpp", 12, false, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Exception occured : disk on fire\n\n\n\n");
    EXPECT_STREQ(e.what(), "disk on fire");
}

TEST_F(ExceptionTest, UnknownExceptionSaysSo)
{
    testing::internal::CaptureStderr();
    zet::UnknownException const e("/a/b/c.cpp", 12, true, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Exception occured in file \"c.cpp\" (line 12): \nunknown exception\n\n\n\n");
    EXPECT_STREQ(e.what(), "unknown exception");
}

namespace
{
// One kind of thrown value, with the message, location and exception type that ReraiseWithLocation
// must leave on what it raises.
struct ReraiseCase
{
    char const* name;
    void (*raise)();
    char const* expectedMessage;
    bool expectUnknown;
    char const* expectedSourceFile;
    unsigned long long expectedLine;
};

void raiseLibraryError()
{
    throw Exception(zet::String("inner failure"), "/src/inner.cpp", 7, true, false);
}
void raiseStandardError()
{
    throw std::length_error("too long");
}
void raiseSomethingElse()
{
    throw 42;
}
} // namespace

class ReraiseWithLocationTest : public testing::TestWithParam<ReraiseCase>
{
protected:
    ScopedNotificationType const log{ConsoleLog::NotificationType::StandardError};
};

TEST_P(ReraiseWithLocationTest, RaisesALibraryErrorThatPrintsOnce)
{
    auto const c = GetParam();
    testing::internal::CaptureStderr();
    try
    {
        zet::ReraiseWithLocation("/src/wrapper.cpp", 99, c.raise);
        // Reached only if the body returned normally, which none of the cases do.
        ADD_FAILURE() << "nothing was raised";
    }
    catch (Exception const& e)
    {
        EXPECT_STREQ(e.what(), c.expectedMessage);
        EXPECT_EQ(e.GetSourceFileName(), c.expectedSourceFile);
        EXPECT_EQ(e.GetSourceLine(), c.expectedLine);
        EXPECT_EQ(dynamic_cast<zet::UnknownException const*>(&e) != nullptr, c.expectUnknown);
    }
    // Exactly one long-form print is expected: for a library error it is the inner one made inside
    // raiseLibraryError, for the others the one made at the wrapper's location.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("Exception occured in file \"") + c.expectedSourceFile +
                                                          "\" (line " + std::to_string(c.expectedLine) + "): \n" +
                                                          c.expectedMessage + "\n\n\n\n");
}

// A library error has printed itself where it was raised and passes on as it is.
INSTANTIATE_TEST_SUITE_P(
    ThrownKinds, ReraiseWithLocationTest,
    testing::Values(ReraiseCase{"LibraryError", raiseLibraryError, "inner failure", false, "inner.cpp", 7},
                    ReraiseCase{"StandardError", raiseStandardError, "too long", false, "wrapper.cpp", 99},
                    ReraiseCase{"SomethingElse", raiseSomethingElse, "unknown exception", true, "wrapper.cpp", 99}),
    [](auto const& info) { return std::string(info.param.name); });

TEST_F(ExceptionTest, ReraiseWithLocationReturnsTheBodyResult)
{
    EXPECT_EQ(zet::ReraiseWithLocation("/src/wrapper.cpp", 99, [] { return 5; }), 5);
}

namespace
{
// Its destructor writes to standard error, so the exact-match pattern of the death test would fail
// if the stack were unwound before the exit.
struct PrintsWhenDestroyed
{
    ~PrintsWhenDestroyed() { std::fputs("scope left\n", stderr); }
};
} // namespace

TEST(ExceptionDeathTest, ExitProgramEndsTheProcessWithStatusOneRightAfterTheMessage)
{
    // The pattern is anchored at both ends, so neither "thrown" from the catch nor "scope left"
    // may appear: the constructor itself must end the process with status 1 before the throw
    // completes.
    EXPECT_EXIT(
        {
            ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError);
            PrintsWhenDestroyed const scope;
            try
            {
                throw Exception(zet::String("bye"), "/a/b/c.cpp", 12, false, true);
            }
            catch (...)
            {
                std::fputs("thrown\n", stderr);
            }
        },
        testing::ExitedWithCode(1), "^Exception occured : bye\n\n\n\n$");
}
