/*
 * Checks how CodingHistory builds one history line and appends it to a chunk body whose first 602
 * bytes are fixed fields and whose rest is the history text. AppendLine keeps the fixed bytes
 * unchanged, takes the text only up to its first zero, ends an unended last line with CR LF, and
 * fills a body shorter than 602 bytes with zeros before adding the line.
 */
#include "zet/audiofiles/metadata/CodingHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zet::CodingHistory;
using zet::String;

namespace
{
std::string const fixedSize(602, '\0');

/** Fixed fields that differ in every byte, so that any shift or loss shows. */
std::string fixedFields()
{
    std::string fields(602, '\0');
    // i * 7 + 1 wraps to zero at i = 73, 329 and 585 (73 * 7 + 1 = 512), so the fixed part itself
    // holds zeros and these tests only pass if the end of the history is looked for after byte
    // 602.
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = static_cast<char>(i * 7 + 1);
    return fields;
}

TEST(CodingHistoryTest, LineHasTheRecommendedFormAndEndsWithCrLf)
{
    EXPECT_EQ(CodingHistory::Line(48000, 24, "mono", "monofan split, channel 3"),
              "A=PCM,F=48000,W=24,M=mono,T=monofan split, channel 3\r\n");
    EXPECT_EQ(CodingHistory::Line(44100, 32, "mono", "x"), "A=PCM,F=44100,W=32,M=mono,T=x\r\n");
}

TEST(CodingHistoryTest, LineIsAppendedAfterTheHistoryAndTheFixedFieldsStay)
{
    std::string const line = "A=PCM,F=48000,W=24,M=mono,T=split\r\n";
    std::string const recorded = "A=PCM,F=48000,W=24,M=stereo,T=recorder\r\n";
    struct Case
    {
        char const* what;
        std::string history;
        std::string expectedHistory;
    };
    std::vector<Case> const cases = {
        {"no history", "", line},
        {"lines ended by CR LF", recorded, recorded + line},
        {"zero padding after the history is dropped", recorded + std::string(5, '\0'), recorded + line},
        {"bytes after the first zero are not part of the text", recorded + std::string("\0junk", 5), recorded + line},
        {"an unended last line is ended first", "A=PCM,F=48000", "A=PCM,F=48000\r\n" + line},
        {"a line ended by LF alone stays", "A=ANALOGUE\n", "A=ANALOGUE\n" + line},
    };
    for (Case const& c : cases)
    {
        String const body = CodingHistory::AppendLine(String(fixedFields() + c.history), String(line));
        EXPECT_EQ(body.ToStdString(), fixedFields() + c.expectedHistory) << c.what;
    }
}

TEST(CodingHistoryTest, ShortBodyIsFilledUpWithZerosBeforeTheLine)
{
    std::string const fields = fixedFields();
    // 300 field bytes plus 302 zeros make up the 602, then the line follows.
    std::string expected = fields.substr(0, 300) + std::string(302, '\0') + "L\r\n";
    EXPECT_EQ(CodingHistory::AppendLine(String(fields.substr(0, 300)), String("L\r\n")).ToStdString(), expected);
    EXPECT_EQ(CodingHistory::AppendLine(String(), String("L\r\n")).ToStdString(), fixedSize + "L\r\n");
}
} // namespace
