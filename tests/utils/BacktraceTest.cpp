/*
 * Checks that zet::Backtrace::GetStack lists demangled frames innermost first and drops frames at
 * the outer end. It also checks that two symbol-line helpers find and demangle the function in a
 * line. The first line shape is "path(symbol+offset) [address]", and the second is six
 * whitespace-separated fields ending in "symbol + offset". A helper function that the compiler may
 * not inline gives the stack a known frame at a known depth. Each parameterized case holds an
 * input line, the expected function name and the expected demangled line, where empty text means
 * no symbol was found.
 */
#include "zet/utils/Backtrace.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

namespace backtrace_test
{
// [[gnu::noipa]] keeps the compiler from inlining, cloning or otherwise reshaping this function,
// so it stays a real frame with its exact signature directly below GetStack.
[[gnu::noipa]] void captureStack(zet::StringArray& stack, unsigned int maxFrames, bool functionNamesOnly)
{
    // GetStack is itself the innermost frame, so it lands at index 0 and this helper at index 1.
    stack = zet::Backtrace::GetStack(maxFrames, functionNamesOnly);
}
} // namespace backtrace_test

TEST(BacktraceTest, StackStartsWithTheInnermostFrame)
{
    zet::StringArray names;
    backtrace_test::captureStack(names, 64, true);
    // At least three frames must remain: GetStack, captureStack and the test body that called it.
    ASSERT_GE(names.Size(), 3u);
    EXPECT_EQ(names[0], "zet::Backtrace::GetStack(unsigned int, bool)");
    EXPECT_EQ(names[1], "backtrace_test::captureStack(zet::StringArray&, unsigned int, bool)");

    zet::StringArray lines;
    backtrace_test::captureStack(lines, 64, false);
    ASSERT_GE(lines.Size(), 2u);
    // With functionNamesOnly false, each entry is the whole symbol line, with the demangled name
    // inside the parentheses followed by "+0x" and the offset; the streamed line is printed when
    // the search fails.
    EXPECT_NE(lines[1].ToStdString().find("(backtrace_test::captureStack(zet::StringArray&, unsigned int, bool)+0x"),
              std::string::npos)
        << lines[1];
}

TEST(BacktraceTest, LeavesOutTheTwoOutermostFramesCaptured)
{
    zet::StringArray stack;
    // Captures of 0, 1 or 2 frames hold nothing but the two outermost frames, which are dropped,
    // so the result is empty.
    for (unsigned int maxFrames : {0u, 1u, 2u})
    {
        backtrace_test::captureStack(stack, maxFrames, true);
        EXPECT_EQ(stack.Size(), 0u) << maxFrames;
    }
    // Capturing 3 frames leaves only the innermost one once the outer two are dropped, and that
    // frame is GetStack itself.
    backtrace_test::captureStack(stack, 3, true);
    EXPECT_EQ(stack, (zet::StringArray{"zet::Backtrace::GetStack(unsigned int, bool)"}));
}

struct SymbolLineCase
{
    char const* line;
    char const* functionName;
    char const* demangledLine;
};

class BacktraceSymbolLineTest : public testing::TestWithParam<SymbolLineCase>
{
};

TEST_P(BacktraceSymbolLineTest, FindsAndDemanglesTheSymbol)
{
    auto const c = GetParam();
    EXPECT_EQ(zet::Backtrace::getFunctionNameFromBacktraceSymbol(zet::String(c.line)), c.functionName);
    EXPECT_EQ(zet::Backtrace::demangleBacktraceSymbol(zet::String(c.line)), c.demangledLine);
}

namespace
{
// The case index keeps names unique when several cases share a function name; for example, every
// case in OtherShapes has an empty name and so becomes "Line0_NoFunction", "Line1_NoFunction" and
// "Line2_NoFunction".
std::string symbolLineName(testing::TestParamInfo<SymbolLineCase> const& info)
{
    std::string_view const function = info.param.functionName;
    return "Line" + std::to_string(info.index) + "_" +
           (function.empty() ? std::string("NoFunction") : zet::test::NameFromText(function));
}
} // namespace

// In the third case the path itself contains "(copy)", yet foo() is still found, so the symbol is
// not simply taken from the first '('. The plain name "main" is written back as "main()". A line
// holding only an offset, or only a bracketed address, yields nothing.
INSTANTIATE_TEST_SUITE_P(
    GlibcShape, BacktraceSymbolLineTest,
    testing::Values(SymbolLineCase{"/usr/bin/app(_ZN3zet6String6AppendEc+0x1f) [0x55d0c0de]",
                                   "zet::String::Append(char)",
                                   "/usr/bin/app(zet::String::Append(char)+0x1f) [0x55d0c0de]"},
                    SymbolLineCase{"./app(main+0x10) [0x401136]", "main()", "./app(main()+0x10) [0x401136]"},
                    SymbolLineCase{"/home/u/Project (copy)/app(_Z3foov+0x4) [0x2a]", "foo()",
                                   "/home/u/Project (copy)/app(foo()+0x4) [0x2a]"},
                    SymbolLineCase{"/lib/x86_64-linux-gnu/libc.so.6(+0x271ca) [0x7f3c1e0271ca]", "", ""},
                    SymbolLineCase{"[0x7f3c1e0271ca]", "", ""}),
    symbolLineName);

// The demangled line joins the six fields with single spaces, so "3   app ..." becomes "3 app
// ...". Plain names such as start and main also gain "()".
INSTANTIATE_TEST_SUITE_P(
    SixFieldShape, BacktraceSymbolLineTest,
    testing::Values(SymbolLineCase{"3   app                 0x0000000100001234 _Z3foov + 52", "foo()",
                                   "3 app 0x0000000100001234 foo() + 52"},
                    SymbolLineCase{"0   libdyld.dylib       0x00007fff5fc01000 start + 1", "start()",
                                   "0 libdyld.dylib 0x00007fff5fc01000 start() + 1"},
                    SymbolLineCase{"1   app                 0x0000000100001000 main + 20", "main()",
                                   "1 app 0x0000000100001000 main() + 20"}),
    symbolLineName);

// An empty line, a line missing the number after "+" (five fields) and a line with a seventh field
// all yield empty results, so exactly six fields are needed.
INSTANTIATE_TEST_SUITE_P(OtherShapes, BacktraceSymbolLineTest,
                         testing::Values(SymbolLineCase{"", "", ""},
                                         SymbolLineCase{"3 app 0x0000000100001234 _Z3foov +", "", ""},
                                         SymbolLineCase{"3 app 0x0000000100001234 _Z3foov + 52 extra", "", ""}),
                         symbolLineName);
