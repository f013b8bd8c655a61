/*
 * Tests which metadata chunks CarriedChunks::ForSplitChannel takes from an input WAV for one
 * split-out channel, and the bytes it writes for them. Each case builds a stereo WAV with wav()
 * and opens it with AudioFileReader. It then writes the chunks carried for channel 2 to a file and
 * compares that file's bytes with the expected ones. The expected output keeps bext with one
 * coding-history line appended and iXML cut down to the chosen track. It drops chna and axml, and
 * puts bext before iXML.
 */
#include "zet/audiofiles/metadata/CarriedChunks.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/files/FileWriter.h"
#include "support/ByteBuilder.h"
#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zet;
using zet::test::ByteBuilder;

namespace
{
class CarriedChunksTest : public testing::Test
{
protected:
    /** The chunks for channel 2 of the input, as a writer stores them. */
    std::vector<unsigned char> storedForChannel2(std::string const& name, std::vector<unsigned char> const& input)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, input);
        auto const reader = AudioFileReader::CreateReaderFor(File(path.c_str()));
        // Channel 2 matches INTERLEAVE_INDEX 2 in the iXML. The text becomes the T= part of the
        // appended coding-history line.
        CarriedChunks const carried = CarriedChunks::ForSplitChannel(*reader, 2, "split, channel 2");
        std::string const stored = directory / "stored";
        {
            FileWriter output{File(stored.c_str())};
            EXPECT_TRUE(carried.WriteTo(output));
        }
        auto bytes = zet::test::ReadAllBytes(stored);
        // The reported size and emptiness must agree with the bytes actually written.
        EXPECT_EQ(carried.GetStoredSize(), bytes.size());
        EXPECT_EQ(carried.IsEmpty(), bytes.empty());
        // Removing the file lets the next call write a fresh one.
        std::filesystem::remove(stored);
        return bytes;
    }

    zet::test::TemporaryDirectory directory;
};

/** A stereo 16-bit WAV file at 48000 Hz with the given chunks before its one frame. */
std::vector<unsigned char> wav(std::vector<ByteBuilder> const& chunks)
{
    ByteBuilder body;
    body.Text("WAVE");
    for (auto const& chunk : chunks)
        body.Raw(chunk.Bytes());
    // PCM tag 1, 2 channels, 48000 Hz, 192000 bytes per second (48000 * 4), 4-byte frames, 16
    // bits.
    body.Text("fmt ").Le32(16).Le16(1).Le16(2).Le32(48000).Le32(192000).Le16(4).Le16(16);
    // One stereo frame: 4 zero bytes.
    body.Text("data").Le32(4).Le32(0);
    ByteBuilder file;
    // The RIFF size covers everything after the size field itself.
    file.Text("RIFF").Le32(static_cast<std::uint32_t>(body.Size())).Raw(body.Bytes());
    return file.Bytes();
}

TEST_F(CarriedChunksTest, SplitChannelCarriesTheInputsBextAndIXmlOnly)
{
    std::string const ixml = "<BWFXML><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT>"
                             "<TRACK><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>L</NAME></TRACK>"
                             "<TRACK><INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME></TRACK>"
                             "</TRACK_LIST></BWFXML>";
    // Only track R remains, renumbered to index 1, with the track count set to 1.
    std::string const reducedIXml = "<BWFXML><TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT>"
                                    "<TRACK><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>R</NAME></TRACK>"
                                    "</TRACK_LIST></BWFXML>";
    std::string const line = "A=PCM,F=48000,W=16,M=mono,T=split, channel 2\r\n";
    ByteBuilder bextIn;
    bextIn.Text("bext").Le32(602).Text("Take 3").Zeros(596);
    ByteBuilder ixmlIn;
    // A zero pad byte follows a body of odd size.
    ixmlIn.Text("iXML").Le32(static_cast<std::uint32_t>(ixml.size())).Text(ixml).Zeros(ixml.size() & 1);
    ByteBuilder chna;
    chna.Text("chna").Le32(4).Le16(0).Le16(0);
    ByteBuilder axml;
    axml.Text("axml").Le32(2).Text("<a");

    ByteBuilder bextOut;
    // The output bext grows by the appended line, to 602 + line.size().
    bextOut.Text("bext").Le32(static_cast<std::uint32_t>(602 + line.size())).Text("Take 3").Zeros(596).Text(line);
    ByteBuilder ixmlOut;
    auto const reducedSize = static_cast<std::uint32_t>(reducedIXml.size());
    ixmlOut.Text("iXML").Le32(reducedSize).Text(reducedIXml).Zeros(reducedSize & 1);
    ByteBuilder both;
    both.Raw(bextOut.Bytes()).Raw(ixmlOut.Bytes());

    struct Case
    {
        char const* what;
        std::vector<unsigned char> input;
        std::vector<unsigned char> expected;
    };
    std::vector<Case> const cases = {
        {"no metadata", wav({}), {}},
        {"programme-wide ADM chunks stay behind", wav({chna, axml}), {}},
        {"bext", wav({bextIn}), bextOut.Bytes()},
        {"iXML", wav({ixmlIn}), ixmlOut.Bytes()},
        {"both, bext first whatever the input's order", wav({ixmlIn, chna, bextIn}), both.Bytes()},
    };
    for (Case const& c : cases)
        EXPECT_EQ(storedForChannel2("in.wav", c.input), c.expected) << c.what;
}
} // namespace
