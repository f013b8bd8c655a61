/*
 * GoogleTest cases that pin down the library's text types. They cover how String formats integers
 * and floating-point numbers with and without a digit count or printf-style format, and its
 * searching, trimming, splitting, quoting and editing rules at the edges: empty text, absent
 * patterns, indexes past the end and case folding. They also cover byte-exact construction and the
 * lookup rules of StringArray, StringPairArray and Characters::HexaToInt. Parameterised number
 * cases are named from their expected text.
 */
#include "zet/text/Characters.h"
#include "zet/text/String.h"
#include "zet/text/StringArray.h"
#include "zet/text/StringPairArray.h"

#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using zet::String;
using zet::StringArray;

namespace
{
// One number case: the String built by the constructor under test, and the exact text it must
// give.
struct NumberCase
{
    String text;
    char const* expected;
};

class StringNumbers : public testing::TestWithParam<NumberCase>
{
};

TEST_P(StringNumbers, FormatsAsExpected)
{
    EXPECT_EQ(GetParam().text.ToStdString(), GetParam().expected);
}

namespace
{
// Two ways of formatting may give the same text: the index keeps the names apart.
std::string numberCaseName(testing::TestParamInfo<NumberCase> const& info)
{
    // For example, the Decimals suite has "0.5" at index 3 and again at index 7, named 0Point5_3
    // and 0Point5_7, and "1e-05" at index 2 becomes 1eMinus05_2.
    return zet::test::NameFromText(info.param.expected) + "_" + std::to_string(info.index);
}
} // namespace

// Extremes of each integer width: INT_MIN, the largest 32-bit and 64-bit unsigned values and
// LLONG_MIN must all print in full decimal.
INSTANTIATE_TEST_SUITE_P(Integers, StringNumbers,
                         testing::Values(NumberCase{String(0), "0"}, NumberCase{String(20), "20"},
                                         NumberCase{String(21), "21"}, NumberCase{String(-7), "-7"},
                                         NumberCase{String(INT_MIN), "-2147483648"},
                                         NumberCase{String(4294967295u), "4294967295"},
                                         NumberCase{String(static_cast<unsigned short>(65535)), "65535"},
                                         NumberCase{String(18446744073709551615ul), "18446744073709551615"},
                                         NumberCase{String(LLONG_MIN), "-9223372036854775808"}),
                         numberCaseName);

// The second argument is a digit count. With 0, 2.5 prints unchanged; -0.001 at two places keeps
// its sign as -0.00; -1.25 at one place gives -1.3; and 1e21 switches to exponent form.
INSTANTIATE_TEST_SUITE_P(
    Decimals, StringNumbers,
    testing::Values(NumberCase{String(44100.0), "44100"}, NumberCase{String(0.1), "0.1"},
                    NumberCase{String(0.00001), "1e-05"}, NumberCase{String(0.5f), "0.5"},
                    NumberCase{String(2.5, 0u), "2.5"}, NumberCase{String(2.5, 2u), "2.50"},
                    NumberCase{String(3.14159, 2u), "3.14"}, NumberCase{String(0.5, 1u), "0.5"},
                    NumberCase{String(-0.001, 2u), "-0.00"}, NumberCase{String(-1.25, 1u), "-1.3"},
                    NumberCase{String(1e21, 3u), "1e+21"}, NumberCase{String(123.456, 7u), "123.456"},
                    NumberCase{String(1.0f / 3.0f, 6u), "0.333333"}),
    numberCaseName);

// With a format string, the value is formatted by it; the last case expects the one value to
// appear in both %d fields, giving 5-5.
INSTANTIATE_TEST_SUITE_P(Formats, StringNumbers,
                         testing::Values(NumberCase{String(3.14159, String("%.2f")), "3.14"},
                                         NumberCase{String(2.5f, String("%.1f")), "2.5"},
                                         NumberCase{String(7u, String("%02d")), "07"},
                                         NumberCase{String(5u, String("%d-%d")), "5-5"}),
                         numberCaseName);

TEST(StringFormat, LongFormattedTextIsCutWithoutOverflow)
{
    // %f prints 1e300 as 301 integer digits plus six decimals; the test expects the result cut to
    // 55 characters.
    String const text(1e300, String("%f"));
    EXPECT_EQ(text.Length(), 55u);
}

struct SubStringCase
{
    unsigned long start;
    unsigned long end;
    char const* expected;
};

TEST(StringQueries, SubStringClampsAndEmpties)
{
    String const abc("abc");
    // A start past the end or past the length gives empty text; an end past the length is clamped,
    // so 1..99 of "abc" gives "bc".
    for (auto const& c : {SubStringCase{5, 3, ""}, SubStringCase{10, 12, ""}, SubStringCase{1, 99, "bc"},
                          SubStringCase{0, 0, ""}, SubStringCase{0, 3, "abc"}, SubStringCase{2, 3, "c"}})
        EXPECT_EQ(abc.SubString(c.start, c.end), c.expected) << c.start << ".." << c.end;
    EXPECT_EQ(abc.SubString(1), "bc");
}

TEST(StringQueries, IndexOfOccurrences)
{
    String const text("aaa");
    // An empty pattern is never found. The last "aa" in "aaa" is at 1, because matches may
    // overlap. The bool argument true makes the search ignore case.
    EXPECT_EQ(text.IndexOfFirstOccurence(String(), false), -1);
    EXPECT_EQ(text.IndexOfLastOccurence(String("aa"), false), 1);
    EXPECT_EQ(String().IndexOfLastOccurence(String("a"), false), -1);
    EXPECT_EQ(String("Hello").IndexOfFirstOccurence(String("LL"), true), 2);
    EXPECT_EQ(String("Hello").IndexOfFirstOccurence(String("LL"), false), -1);
    EXPECT_EQ(String("a.b.c").IndexOfLastOccurence('.', false), 3);
    EXPECT_EQ(String("abc").IndexOfFirstOccurence('C', true), 2);
}

TEST(StringQueries, FromAndUpToFirstOccurrence)
{
    String const text("key=value=more");
    // The second argument puts the separator into the result and the third ignores case; a missing
    // separator gives empty text from both methods.
    EXPECT_EQ(text.FromFirstOccurrenceOf(String("="), false, false), "value=more");
    EXPECT_EQ(text.FromFirstOccurrenceOf(String("="), true, false), "=value=more");
    EXPECT_EQ(text.UpToFirstOccurrenceOf(String("="), false, false), "key");
    EXPECT_EQ(text.UpToFirstOccurrenceOf(String("="), true, false), "key=");
    EXPECT_EQ(text.FromFirstOccurrenceOf(String("#"), false, false), "");
    EXPECT_EQ(text.UpToFirstOccurrenceOf(String("#"), true, false), "");
    EXPECT_EQ(text.FromFirstOccurrenceOf(String("VALUE"), false, true), "=more");
}

TEST(StringQueries, EndsWithAndTrim)
{
    EXPECT_FALSE(String().EndsWith('a'));
    EXPECT_TRUE(String("ab").EndsWith('b'));
    // An empty suffix counts as not matching.
    EXPECT_FALSE(String("ab").EndsWith(String()));
    EXPECT_FALSE(String().EndsWith(String("a")));
    EXPECT_FALSE(String("b").EndsWith(String("ab")));
    EXPECT_TRUE(String("abc").EndsWith(String("bc")));
    // The argument is a set of characters: any of them is removed from the end until another
    // appears, so "xyxy" trimmed by "xy" empties.
    EXPECT_EQ(String("/a/b///").TrimCharactersAtEnd(String("/")), "/a/b");
    EXPECT_EQ(String("xyxy").TrimCharactersAtEnd(String("xy")), "");
}

TEST(StringQueries, BooleanValues)
{
    // Recognition ignores case for true and false and accepts 1 and 0; anything else, empty text
    // included, is neither a boolean nor true.
    for (char const* text : {"true", "TRUE", "True", "1"})
    {
        EXPECT_TRUE(String(text).GetBooleanValue()) << text;
        EXPECT_TRUE(String(text).IsBoolean()) << text;
    }
    for (char const* text : {"false", "FALSE", "0"})
    {
        EXPECT_FALSE(String(text).GetBooleanValue()) << text;
        EXPECT_TRUE(String(text).IsBoolean()) << text;
    }
    for (char const* text : {"yes", "", "2", "truee"})
    {
        EXPECT_FALSE(String(text).GetBooleanValue()) << text;
        EXPECT_FALSE(String(text).IsBoolean()) << text;
    }
}

TEST(StringQueries, IsNumber)
{
    struct Case
    {
        char const* text;
        bool isNumber;
    };
    // Expected results worth noting: "0x" alone, ".5", "5." and "1-2" count as numbers, while a
    // leading space, an exponent without digits and a doubled sign do not.
    for (auto const& c : {Case{"0x1F", true},   Case{"0x", true},      Case{"0xff", true},  Case{"0x1G", false},
                          Case{"12.5e-3", true}, Case{"1.2.3", false},  Case{"e5", false},   Case{"", false},
                          Case{"1e", false},     Case{"+", false},      Case{".5", true},    Case{"5.", true},
                          Case{"1-2", true},     Case{"--1", false},    Case{"1e5e5", false}, Case{"1E+5", true},
                          Case{"1e1.5", true},   Case{"1e--5", false},  Case{" 1", false},  Case{"-3", true},
                          Case{"abc", false},    Case{"1.5e-", false}})
        EXPECT_EQ(String(c.text).IsNumber(), c.isNumber) << c.text;
}

TEST(StringEdits, ReplaceNeverRescansInsertedText)
{
    String text("aba");
    // Matches are found in the original text only, so each "a" becomes "aa" once and "aba" gives
    // "aabaa"; replacing an empty pattern changes nothing.
    text.Replace(String("a"), String("aa"));
    EXPECT_EQ(text, "aabaa");

    String unchanged("abc");
    unchanged.Replace(String(), String("x"));
    EXPECT_EQ(unchanged, "abc");

    String removed("a-b-c");
    removed.RemoveAllOccurence(String("-"));
    EXPECT_EQ(removed, "abc");
}

TEST(StringEdits, RemoveOccurrences)
{
    String first("abcABCabc");
    // true ignores case, so the lowercase "abc" at 0 is the first match and the one at 6 is the
    // last.
    first.RemoveFirstOccurence(String("ABC"), true);
    EXPECT_EQ(first, "ABCabc");

    String last("abcABCabc");
    last.RemoveLastOccurence(String("ABC"), true);
    EXPECT_EQ(last, "abcABC");

    String absent("abc");
    absent.RemoveFirstOccurence(String("x"), false);
    absent.RemoveLastOccurence(String("x"), false);
    EXPECT_EQ(absent, "abc");

    String shortened("abcdef");
    shortened.RemoveLastCharacters(2);
    EXPECT_EQ(shortened, "abcd");
    // Removing more characters than there are empties the text.
    shortened.RemoveLastCharacters(99);
    EXPECT_EQ(shortened, "");
}

TEST(StringEdits, QuoteOnlyWhenNotAlreadyQuoted)
{
    struct Case
    {
        char const* text;
        char const* expected;
    };
    // Text already wrapped in matching double or single quotes stays as it is; mismatched ends
    // such as "x' and empty text get wrapped.
    for (auto const& c : {Case{"x", "\"x\""}, Case{"\"x\"", "\"x\""}, Case{"'x'", "'x'"}, Case{"", "\"\""},
                          Case{"\"x'", "\"\"x'\""}, Case{"/d/x.wav", "\"/d/x.wav\""}})
    {
        EXPECT_EQ(String(c.text).Quoted('"'), c.expected) << c.text;
        String inPlace(c.text);
        inPlace.Quote('"');
        EXPECT_EQ(inPlace, c.expected) << c.text;
    }
    EXPECT_EQ(String("x").Quoted('"').Length(), 3u);
}

TEST(StringEdits, SpacesCaseResizeAndPrepend)
{
    String spaced(" \t a b \n");
    spaced.RemoveLeadingSpaces();
    EXPECT_EQ(spaced, "a b \n");
    spaced.RemoveLeadingAndTrailingSpaces();
    EXPECT_EQ(spaced, "a b");

    String mixed("MiXeD-ÄÖ");
    // Only ASCII letters change case; the UTF-8 bytes of Ä and Ö stay as they are.
    mixed.MakeLowerCase();
    EXPECT_EQ(mixed, "mixed-ÄÖ");
    mixed.MakeUpperCase();
    EXPECT_EQ(mixed, "MIXED-ÄÖ");

    String resized("ab");
    // Resize pads with the fill character or truncates.
    resized.Resize(4, '.');
    EXPECT_EQ(resized, "ab..");
    resized.Resize(1, '.');
    EXPECT_EQ(resized, "a");
    resized.Prepend('>');
    EXPECT_EQ(resized, ">a");
}

TEST(StringConstruction, BytesAreKeptExactly)
{
    char const raw[] = {'a', '\0', 'b', 'c'};
    // The counted constructor keeps the embedded NUL, so the length is 4.
    EXPECT_EQ(String(zet::CharPointer(raw), 4ul).Length(), 4u);
    EXPECT_EQ(String(zet::CharPointer(raw), zet::CharPointer(raw + 4)), "a");
    EXPECT_EQ(String(zet::CharPointer(raw + 2), zet::CharPointer(raw + 4)), "bc");

    char const* name = "Bj\xC3\xB6rk \xE6\x97\xA5\xE6\x9C\xAC.wav";
    String text(name);
    // Multibyte UTF-8 names pass through construction and appending byte for byte.
    text.AppendCharPointer(name);
    EXPECT_EQ(text.ToStdString(), std::string(name) + name);
}

TEST(StringConstruction, ConcatenationAndStreaming)
{
    String message("File ");
    message << String("\"x\"") << " is " << std::string("done ") << 42ul;
    EXPECT_EQ(message, "File \"x\" is done 42");
    EXPECT_EQ("a" + String("b") + "c", "abc");

    std::ostringstream stream;
    // The stream operator writes all three bytes, the NUL included.
    stream << String(zet::CharPointer("a\0b"), 3ul);
    EXPECT_EQ(stream.str(), std::string("a\0b", 3));
}

TEST(StringConstants, SharedInstances)
{
    // Empty() hands out one shared instance, so both calls give the same address.
    EXPECT_EQ(&String::Empty(), &String::Empty());
    EXPECT_TRUE(String::Empty().IsEmpty());
    EXPECT_EQ(String::NewLine(), "\n");
    EXPECT_EQ(StringArray::Empty().Size(), 0u);
}

struct SplitCase
{
    char const* text;
    char const* separator;
    bool keepEmpty;
    std::vector<char const*> pieces;
};

TEST(StringArrayTest, SplitString)
{
    // Expected rules: empty text gives no pieces even when keeping empties; without keepEmpty,
    // empty pieces at the start and between separators are dropped, yet a trailing separator still
    // yields a final empty piece; separators may be several characters long.
    for (auto const& c : {SplitCase{"", ",", true, {}},
                          SplitCase{"a", ",", false, {"a"}},
                          SplitCase{"a,b,", ",", false, {"a", "b", ""}},
                          SplitCase{"a,,b", ",", false, {"a", "b"}},
                          SplitCase{"a,,b", ",", true, {"a", "", "b"}},
                          SplitCase{",a", ",", true, {"", "a"}},
                          SplitCase{",a", ",", false, {"a"}},
                          SplitCase{"a::b::c", "::", false, {"a", "b", "c"}},
                          SplitCase{"wav  aif", " ", true, {"wav", "", "aif"}}})
    {
        auto const pieces = StringArray::SplitString(String(c.text), String(c.separator), c.keepEmpty);
        // ASSERT ends this case before indexing past the pieces that exist.
        ASSERT_EQ(pieces.Size(), c.pieces.size()) << c.text;
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(pieces[i], c.pieces[i]) << c.text << " piece " << i;
    }
}

TEST(StringArrayTest, IndexOfAndFlattened)
{
    StringArray array;
    EXPECT_EQ(array.Flattened(String(", ")), "");
    array.PushBack(String("WAV"));
    array.PushBack(String("aiff"));
    // The second argument ignores case, and a miss gives -1.
    EXPECT_EQ(array.IndexOf(String("wav"), false), -1);
    EXPECT_EQ(array.IndexOf(String("wav"), true), 0);
    EXPECT_EQ(array.IndexOf(String("aiff"), false), 1);
    EXPECT_EQ(array.Flattened(String(", ")), "WAV, aiff");
    // The count constructor makes that many elements.
    EXPECT_EQ(StringArray(2).Size(), 2u);
}

TEST(StringPairArrayTest, SetReplacesOrAppends)
{
    zet::StringPairArray caseSensitive;
    caseSensitive.Set(String("Key"), String("1"));
    caseSensitive.Set(String("key"), String("2"));
    // Keys are compared case-sensitively by default, so "Key" and "key" are two entries, and
    // setting "Key" again replaces its value.
    caseSensitive.Set(String("Key"), String("3"));
    EXPECT_EQ(caseSensitive.Size(), 2u);
    EXPECT_EQ(caseSensitive.GetValue(String("Key")), "3");

    zet::StringPairArray ignoringCase(true);
    ignoringCase.Set(String("Key"), String("1"));
    ignoringCase.Set(String("KEY"), String("2"));
    // When keys are compared ignoring case, the first spelling "Key" is kept and only the value is
    // replaced; an absent key gives empty text.
    EXPECT_EQ(ignoringCase.Size(), 1u);
    EXPECT_EQ(ignoringCase.GetKeys()[0], "Key");
    EXPECT_EQ(ignoringCase.GetValue(String("key")), "2");
    EXPECT_EQ(ignoringCase.GetValue(String("absent")), "");
}

TEST(CharactersTest, HexaToInt)
{
    // The high digit comes first, in either case: '2','0' is 0x20 = 32 and 'A','b' is 0xAB = 171;
    // any non-hex digit gives -1.
    EXPECT_EQ(zet::Characters::HexaToInt('2', '0'), 32);
    EXPECT_EQ(zet::Characters::HexaToInt('f', 'F'), 255);
    EXPECT_EQ(zet::Characters::HexaToInt('A', 'b'), 171);
    EXPECT_EQ(zet::Characters::HexaToInt('g', '0'), -1);
    EXPECT_EQ(zet::Characters::HexaToInt('0', ' '), -1);
}
} // namespace
