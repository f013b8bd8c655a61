/*
 * Checks IXmlTrackList::ReduceToTrack, which should keep only the track of one channel from an
 * iXML document, renumber it as 1 and set TRACK_COUNT to match. Helper functions build
 * recorder-style documents and track lists so that each expected output is the input with only the
 * list changed. Other tests require documents without a TRACK_LIST directly under a BWFXML root,
 * malformed documents and every truncated prefix of a real one to come back byte for byte.
 */
#include "zet/audiofiles/metadata/IXmlTrackList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zet::IXmlTrackList;
using zet::String;

namespace
{
/** A field recorder's iXML around the given TRACK_LIST lines. */
std::string recorderDocument(std::string const& trackList)
{
    // The track list sits between SPEED and USER, so the expected output also checks that content
    // on both sides, and the escaped &amp;, stay untouched.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BWFXML>\n"
           "  <IXML_VERSION>1.61</IXML_VERSION>\n"
           "  <PROJECT>Night Shoot</PROJECT>\n"
           "  <SCENE>12A</SCENE>\n"
           "  <TAKE>3</TAKE>\n"
           "  <SPEED>\n"
           "    <MASTER_SPEED>24000/1001</MASTER_SPEED>\n"
           "    <FILE_SAMPLE_RATE>48000</FILE_SAMPLE_RATE>\n"
           "    <TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>2073600000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
           "  </SPEED>\n" +
           trackList +
           "  <USER>Boom op: Sam &amp; crew</USER>\n"
           "</BWFXML>\n";
}

// The six-space indent places each field inside a TRACK, which is indented four spaces.
std::string field(std::string const& name, std::string const& value)
{
    return "      <" + name + ">" + value + "</" + name + ">\n";
}

std::string track(std::string const& fields)
{
    return "    <TRACK>\n" + fields + "    </TRACK>\n";
}

/** A track as recorders write it; an empty index is left out. */
std::string recorderTrack(std::string const& channelIndex, std::string const& interleaveIndex,
                          std::string const& name, std::string const& function = "")
{
    // NAME and FUNCTION are always written. An empty function gives an empty FUNCTION element
    // rather than none.
    return track((channelIndex.empty() ? "" : field("CHANNEL_INDEX", channelIndex)) +
                 (interleaveIndex.empty() ? "" : field("INTERLEAVE_INDEX", interleaveIndex)) + field("NAME", name) +
                 field("FUNCTION", function));
}

// The count is text, so a case can give any count the list should end up with.
std::string trackList(std::string const& count, std::string const& tracks)
{
    return "  <TRACK_LIST>\n    <TRACK_COUNT>" + count + "</TRACK_COUNT>\n" + tracks + "  </TRACK_LIST>\n";
}

// Channel and interleave indices both run 1 to 4 here, and only the first track has a function.
std::string const fourTracks = trackList("4", recorderTrack("1", "1", "Boom", "MIX_L") + recorderTrack("2", "2", "Lav 1") +
                                                   recorderTrack("3", "3", "Lav 2") + recorderTrack("4", "4", "Plant"));

// Converts to String for the call and back, so the cases compare plain std::strings.
std::string reduced(std::string const& document, unsigned int channel)
{
    return IXmlTrackList::ReduceToTrack(String(document), channel).ToStdString();
}

TEST(IXmlTrackListTest, KeepsOnlyTheChannelsTrackRenumberedAsTheFirst)
{
    struct Case
    {
        char const* what;
        std::string document;
        unsigned int channel;
        std::string expected;
    };
    // Each expected document sets the kept track's indices to 1 and TRACK_COUNT to 1. For input
    // channel 2 with interleave indices 1 to 3, Lav 1 is kept because of its INTERLEAVE_INDEX of
    // 2, even though its CHANNEL_INDEX is 5. Channel 5 of four tracks leaves a count of 0 and no
    // track. In the spacing case, the values " 1 " and "01" still read as 1. The rewritten count
    // drops the surrounding tabs, while tag spellings, attributes and the comment stay as given.
    std::vector<Case> const cases = {
        {"middle track", recorderDocument(fourTracks), 3,
         recorderDocument(trackList("1", recorderTrack("1", "1", "Lav 2")))},
        {"first track, other fields kept", recorderDocument(fourTracks), 1,
         recorderDocument(trackList("1", recorderTrack("1", "1", "Boom", "MIX_L")))},
        {"last track", recorderDocument(fourTracks), 4,
         recorderDocument(trackList("1", recorderTrack("1", "1", "Plant")))},
        {"recorder inputs 3, 5, 8 recorded as interleave 1 to 3: the interleave position counts",
         recorderDocument(trackList("3", recorderTrack("3", "1", "Boom") + recorderTrack("5", "2", "Lav 1") +
                                             recorderTrack("8", "3", "Lav 2"))),
         2, recorderDocument(trackList("1", recorderTrack("1", "1", "Lav 1")))},
        {"tracks listed out of order",
         recorderDocument(trackList("3", recorderTrack("3", "3", "C") + recorderTrack("1", "1", "A") +
                                             recorderTrack("2", "2", "B"))),
         1, recorderDocument(trackList("1", recorderTrack("1", "1", "A")))},
        {"no INTERLEAVE_INDEX: found by CHANNEL_INDEX, none added",
         recorderDocument(trackList("2", recorderTrack("1", "", "Boom") + recorderTrack("2", "", "Lav"))), 2,
         recorderDocument(trackList("1", recorderTrack("1", "", "Lav")))},
        {"INTERLEAVE_INDEX that is no number: CHANNEL_INDEX decides",
         recorderDocument(trackList("2", recorderTrack("1", "first", "Boom") + recorderTrack("2", "", "Lav"))), 1,
         recorderDocument(trackList("1", recorderTrack("1", "1", "Boom")))},
        {"channel without a track: an empty list, so no other channel's name",
         recorderDocument(fourTracks), 5, recorderDocument("  <TRACK_LIST>\n    <TRACK_COUNT>0</TRACK_COUNT>\n  </TRACK_LIST>\n")},
        {"two tracks claim the channel: the first wins",
         recorderDocument(trackList("2", recorderTrack("1", "1", "Boom") + recorderTrack("1", "1", "Again"))), 1,
         recorderDocument(trackList("1", recorderTrack("1", "1", "Boom")))},
        {"TRACK_COUNT missing stays missing",
         recorderDocument("  <TRACK_LIST>\n" + recorderTrack("1", "1", "A") + recorderTrack("2", "2", "B") +
                          "  </TRACK_LIST>\n"),
         2, recorderDocument("  <TRACK_LIST>\n" + recorderTrack("1", "1", "B") + "  </TRACK_LIST>\n")},
        {"odd spacing, attributes, comments, CDATA and CR LF",
         "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<!DOCTYPE BWFXML [ <!ENTITY crew \"x\"> ]>\r\n"
         "<BWFXML\tversion = '1.61' >\r\n<TRACK_LIST  note=\"a > b\">\r\n"
         "\t<!-- <TRACK> in a comment -->\r\n\t<TRACK_COUNT >\t2 </TRACK_COUNT >\r\n"
         "\t<TRACK id=\"t1\"><CHANNEL_INDEX> 1 </CHANNEL_INDEX><INTERLEAVE_INDEX>01</INTERLEAVE_INDEX>"
         "<NAME><![CDATA[<Boom>]]></NAME></TRACK>\r\n"
         "\t<TRACK id=\"t2\" ><CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX\n>2</INTERLEAVE_INDEX\n>"
         "<NAME>Lav</NAME><FUNCTION/></TRACK >\r\n</TRACK_LIST>\r\n</BWFXML >\r\n",
         2,
         "\xEF\xBB\xBF<?xml version='1.0'?>\r\n<!DOCTYPE BWFXML [ <!ENTITY crew \"x\"> ]>\r\n"
         "<BWFXML\tversion = '1.61' >\r\n<TRACK_LIST  note=\"a > b\">\r\n"
         "\t<!-- <TRACK> in a comment -->\r\n\t<TRACK_COUNT >1</TRACK_COUNT >\r\n"
         "\t<TRACK id=\"t2\" ><CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX\n>1</INTERLEAVE_INDEX\n>"
         "<NAME>Lav</NAME><FUNCTION/></TRACK >\r\n</TRACK_LIST>\r\n</BWFXML >\r\n"},
        {"empty-element indices get their value, attributes kept",
         "<BWFXML><TRACK_LIST><TRACK_COUNT/><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX>"
         "<INTERLEAVE_INDEX kind=\"x\" /></TRACK></TRACK_LIST></BWFXML>",
         2,
         "<BWFXML><TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
         "<INTERLEAVE_INDEX kind=\"x\">1</INTERLEAVE_INDEX></TRACK></TRACK_LIST></BWFXML>"},
        {"zero padding after the document is kept", recorderDocument(fourTracks) + std::string(3, '\0'), 2,
         recorderDocument(trackList("1", recorderTrack("1", "1", "Lav 1"))) + std::string(3, '\0')},
    };
    // The description is printed with any failure, so a failing case is named.
    for (Case const& c : cases)
        EXPECT_EQ(reduced(c.document, c.channel), c.expected) << c.what;
}

TEST(IXmlTrackListTest, DocumentsWithoutARootTrackListComeBackUnchanged)
{
    std::string const valid = recorderDocument(fourTracks);
    // The UTF-16 case gives its length of 16 explicitly because the bytes contain nulls, and a
    // plain char pointer would stop at the first one.
    std::vector<std::pair<char const*, std::string>> const cases = {
        {"no TRACK_LIST", recorderDocument("")},
        {"TRACK_LIST only deeper down",
         recorderDocument("  <USER>\n" + fourTracks + "  </USER>\n")},
        {"another root", "<ADM>" + fourTracks + "</ADM>"},
        {"empty", ""},
        {"no element at all", "just text"},
        {"unclosed root", valid.substr(0, valid.rfind("</BWFXML>"))},
        {"mismatched end tag", recorderDocument(trackList("4", "    <TRACK><NAME>Boom</FUNCTION></TRACK>\n"))},
        {"attribute without quotes", recorderDocument("  <TRACK_LIST count=4>\n" + recorderTrack("1", "1", "A") + "  </TRACK_LIST>\n")},
        {"unterminated comment", recorderDocument("  <!-- " + fourTracks)},
        {"two roots", valid + "<BWFXML/>"},
        {"text in the tag", recorderDocument("  <TRACK_LIST junk>\n" + recorderTrack("1", "1", "A") + "  </TRACK_LIST>\n")},
        {"UTF-16", std::string("<\0B\0W\0F\0X\0M\0L\0>\0", 16)},
    };
    // Channel 1 exists in the valid documents, so coming back unchanged cannot be explained by a
    // missing channel.
    for (auto const& [what, document] : cases)
        EXPECT_EQ(reduced(document, 1), document) << what;
}

// Each prefix of a valid document must come back unchanged.
TEST(IXmlTrackListTest, EveryTruncationOfARealDocumentComesBackUnchanged)
{
    std::string const document = recorderDocument(fourTracks);
    // The closing "</BWFXML>" is 9 characters long. The longest cut, rootEnd + 8, keeps "</BWFXML"
    // without its ">", so no cut holds a complete root end tag.
    std::size_t const rootEnd = document.rfind("</BWFXML>");
    for (std::size_t length = 0; length <= rootEnd + 8; ++length)
    {
        std::string const cut = document.substr(0, length);
        // ASSERT stops at the first bad length and prints it, instead of reporting every later
        // prefix as well.
        ASSERT_EQ(reduced(cut, 2), cut) << length;
    }
}
} // namespace
