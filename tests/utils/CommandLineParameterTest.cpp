/*
 * Checks CommandLineParameter, which binds to a caller's variable of one kind (bool, float,
 * double, int, unsigned int, unsigned long long or String) and converts command-line text into it.
 * Valid reports whether a text fits the target's kind and range, and Assign parses the text and
 * writes it into the bound variable. When Assign refuses a text it returns false and leaves the
 * variable as it was. A table gives the validity for each kind, and the other tests cover null
 * text, how integers are truncated, refusal, the texts that mean false, and copies that share one
 * target.
 */
#include "zet/utils/CommandLineParameter.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <string>

using zet::CommandLineParameter;
using zet::String;

namespace
{
/** One variable of every kind, each with its own parameter. */
struct Targets
{
    bool boolean = false;
    float single = 0.0f;
    double number = 0.0;
    int integer = 0;
    unsigned int unsignedInteger = 0;
    unsigned long long wide = 0;
    // Text is the only kind that takes any non-null text, so the validity table has no column for
    // it.
    String text;
};
} // namespace

// One input text with the expected Valid result for each numeric or boolean kind. The table below
// shows these rules. "3.0" and "1e3" count as integers because their values are integral, but
// "3.5" does not. "2147483648" is one past the int maximum, so it fits only the unsigned kinds.
// "4294967296" is 2^32 and fits only unsigned long long. "1e19" fits unsigned long long, whose
// maximum is about 1.8e19, but "1e20" does not. Booleans take "0", "1", and true or false in any
// case, but not "yes".
struct ValidityCase
{
    char const* text;
    bool boolean;
    bool number; // Float and Double alike
    bool integer;
    bool unsignedInteger;
    bool wide;
};

class ParameterValidityTest : public testing::TestWithParam<ValidityCase>
{
};

TEST_P(ParameterValidityTest, DependsOnTheKind)
{
    auto const& test = GetParam();
    Targets targets;

    // Each kind gets a fresh parameter bound to its own member of targets, so one text is checked
    // against every kind independently.
    EXPECT_EQ(CommandLineParameter(targets.boolean).Valid(test.text), test.boolean);
    EXPECT_EQ(CommandLineParameter(targets.single).Valid(test.text), test.number);
    EXPECT_EQ(CommandLineParameter(targets.number).Valid(test.text), test.number);
    EXPECT_EQ(CommandLineParameter(targets.integer).Valid(test.text), test.integer);
    EXPECT_EQ(CommandLineParameter(targets.unsignedInteger).Valid(test.text), test.unsignedInteger);
    EXPECT_EQ(CommandLineParameter(targets.wide).Valid(test.text), test.wide);
    EXPECT_TRUE(CommandLineParameter(targets.text).Valid(test.text)) << "any text is a string";
}

// Integer kinds take integral values that their target can hold.
INSTANTIATE_TEST_SUITE_P(CommandLineParameter, ParameterValidityTest,
                         testing::Values(
                             //           text           bool   number int    uint   uint64
                             ValidityCase{"3",           false, true,  true,  true,  true},
                             ValidityCase{"3.0",         false, true,  true,  true,  true},
                             ValidityCase{"3.5",         false, true,  false, false, false},
                             ValidityCase{"1e3",         false, true,  true,  true,  true},
                             ValidityCase{"-1",          false, true,  true,  false, false},
                             ValidityCase{"0",           true,  true,  true,  true,  true},
                             ValidityCase{"1",           true,  true,  true,  true,  true},
                             ValidityCase{"TRUE",        true,  false, false, false, false},
                             ValidityCase{"false",       true,  false, false, false, false},
                             ValidityCase{"yes",         false, false, false, false, false},
                             ValidityCase{"",            false, false, false, false, false},
                             ValidityCase{"-2147483648", false, true,  true,  false, false},
                             ValidityCase{"2147483648",  false, true,  false, true,  true},
                             ValidityCase{"4294967295",  false, true,  false, true,  true},
                             ValidityCase{"4294967296",  false, true,  false, false, true},
                             ValidityCase{"1e19",        false, true,  false, false, true},
                             ValidityCase{"1e20",        false, true,  false, false, false},
                             ValidityCase{"1e999",       false, true,  false, false, false}),
                         [](auto const& info) { return "Text" + zet::test::NameFromText(info.param.text); });

// A null pointer is refused even by the String kind, which accepts every other text, and Assign
// refuses it too.
TEST(CommandLineParameterTest, NullTextIsNeverValid)
{
    Targets targets;
    EXPECT_FALSE(CommandLineParameter(targets.text).Valid(nullptr));
    EXPECT_FALSE(CommandLineParameter(targets.integer).Valid(nullptr));
    EXPECT_FALSE(CommandLineParameter(targets.text).Assign(nullptr));
}

TEST(CommandLineParameterTest, AssignStoresTheTypedValue)
{
    Targets targets;

    // Each entry pairs a parameter with its text; the parameters are copies held in the array, yet
    // they still write into targets.
    struct
    {
        CommandLineParameter parameter;
        char const* text;
    } const assignments[] = {
        {CommandLineParameter(targets.boolean), "TRUE"},
        {CommandLineParameter(targets.single), "0.1"},
        {CommandLineParameter(targets.number), "-2.5e-3"},
        {CommandLineParameter(targets.integer), "-2147483648"},
        {CommandLineParameter(targets.unsignedInteger), "4294967295"},
        {CommandLineParameter(targets.wide), "18000000000000000000"},
        {CommandLineParameter(targets.text), "-x"},
    };
    // The loop copies each entry by value, which works only because a copied parameter writes into
    // the same variable as the original.
    for (auto assignment : assignments)
        EXPECT_TRUE(assignment.parameter.Assign(assignment.text)) << assignment.text;

    EXPECT_TRUE(targets.boolean);
    // Exact equality holds because "0.1" parsed into a float rounds to the same value as the
    // literal 0.1f.
    EXPECT_EQ(targets.single, 0.1f);
    EXPECT_EQ(targets.number, -2.5e-3);
    // The value is spelled as -2147483647 - 1 because the literal 2147483648 does not fit in int,
    // so negating it would not give an int expression.
    EXPECT_EQ(targets.integer, -2147483647 - 1);
    EXPECT_EQ(targets.unsignedInteger, 4294967295u);
    // 18000000000000000000 exceeds the signed 64-bit maximum of about 9.22e18, so only the
    // unsigned long long target can hold it.
    EXPECT_EQ(targets.wide, 18000000000000000000ull);
    EXPECT_EQ(targets.text, "-x");
}

// For integer targets, Assign keeps only the leading decimal integer: "1e3" stores 1 rather than
// 1000, and "3.0" stores 3. Valid accepted both texts because their values are integral.
TEST(CommandLineParameterTest, IntegersKeepOnlyTheLeadingDecimalInteger)
{
    int integer = 0;
    CommandLineParameter parameter(integer);

    EXPECT_TRUE(parameter.Assign("1e3"));
    EXPECT_EQ(integer, 1);
    EXPECT_TRUE(parameter.Assign("3.0"));
    EXPECT_EQ(integer, 3);
}

TEST(CommandLineParameterTest, RefusedTextLeavesTheTarget)
{
    Targets targets;
    targets.boolean = true;
    targets.integer = 7;
    targets.unsignedInteger = 8;

    // Each of these texts fails Valid for its kind: "yes" is not a boolean, "3.5" is not integral,
    // and "-1" is negative for an unsigned target.
    EXPECT_FALSE(CommandLineParameter(targets.boolean).Assign("yes"));
    EXPECT_FALSE(CommandLineParameter(targets.integer).Assign("3.5"));
    EXPECT_FALSE(CommandLineParameter(targets.unsignedInteger).Assign("-1"));

    // The preset values true, 7 and 8 survive the refused Assign calls, so a refusal never writes
    // a partial value.
    EXPECT_TRUE(targets.boolean);
    EXPECT_EQ(targets.integer, 7);
    EXPECT_EQ(targets.unsignedInteger, 8u);
}

TEST(CommandLineParameterTest, FalseTextsStoreFalse)
{
    bool flag = true;
    CommandLineParameter parameter(flag);
    for (char const* text : {"0", "False"})
    {
        // Resetting the flag to true before each Assign makes sure the false value was written by
        // this call and is not left over from the previous text.
        flag = true;
        EXPECT_TRUE(parameter.Assign(text));
        EXPECT_FALSE(flag) << text;
    }
}

TEST(CommandLineParameterTest, CopiesWriteIntoTheSameVariable)
{
    double value = 0.0;
    CommandLineParameter const original(value);
    CommandLineParameter copy = original;

    // The copy writes through to value, so a parameter behaves as a reference to its variable, not
    // as a holder of its own value.
    EXPECT_TRUE(copy.Assign("2.5"));
    EXPECT_EQ(value, 2.5);
}
