/*
 * Builds the chunks a WAV-family writer copies ahead of its data, either for one input split into
 * mono files or for several inputs merged into one, and then writes them. The factories take byte
 * order and valid bits from the (first) input, rewrite bext through CodingHistory and iXML through
 * IXmlTrackList, and store each body with Add. GetStoredSize and WriteTo walk the same list, so
 * the size a writer reserves matches the bytes it later writes.
 */
#include "zet/audiofiles/metadata/CarriedChunks.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/metadata/CodingHistory.h"
#include "zet/audiofiles/metadata/IXmlTrackList.h"
#include "zet/files/FileWriter.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace zet
{
namespace
{
// Where a bext body holds its time reference, the first frame's count since midnight.
constexpr std::size_t timeReferenceAt = 338;

// Reads the 8 bytes at 338 as one little-endian count; a body shorter than 346 bytes gives no
// value. E.g. bytes 00 F2 05 2A 01 00 00 00 give 0x12A05F200 = 5,000,000,000.
std::optional<unsigned long long> timeReferenceIn(String const& bextBody)
{
    std::string const& body = bextBody.ToStdString();
    if (body.size() < timeReferenceAt + 8)
        return std::nullopt;
    unsigned long long value = 0;
    for (std::size_t i = 0; i < 8; ++i)
        value |= static_cast<unsigned long long>(static_cast<unsigned char>(body[timeReferenceAt + i])) << (8 * i);
    return value;
}
} // namespace

CarriedChunks CarriedChunks::ForSplitChannel(AudioFileReader const& input, unsigned int channel,
                                             String const& historyText)
{
    CarriedChunks carried;
    carried.SetValidBitsPerSample(input.GetValidBitsPerSample());
    carried.SetBigEndian(input.IsRifx());
    // A bext is added only when the input reports BWAV metadata. The speaker-position claim keeps
    // its default of false.
    if (input.HasBWAVMetadata())
    {
        String const line =
            CodingHistory::Line(input.GetSampleRate(), input.GetBitsPerSample(), "mono", historyText);
        carried.Add("bext", CodingHistory::AppendLine(input.GetBextBody(), line));
    }
    // The 1-based channel is used as the interleave index of the track to keep; an input without
    // iXML gets no iXML chunk.
    if (String const ixml = input.GetIXmlText(); !ixml.IsEmpty())
        carried.Add("iXML", IXmlTrackList::ReduceToTrack(ixml, channel));
    return carried;
}

CarriedChunks CarriedChunks::ForMergedFiles(std::vector<AudioFileReader const*> const& inputs,
                                            std::vector<String> const& trackNames, String const& historyText)
{
    CarriedChunks carried;
    if (inputs.empty())
        return carried;
    AudioFileReader const& first = *inputs.front();
    carried.SetValidBitsPerSample(first.GetValidBitsPerSample());
    carried.SetBigEndian(first.IsRifx());
    // A merged file always claims no speaker positions, whatever its channel count.
    carried.ClaimNoSpeakerPositions(true);
    // The bext is taken from the first input that has one, which need not be the first input,
    // while rate and bits always come from the first input.
    auto const described = std::find_if(inputs.begin(), inputs.end(),
                                        [](AudioFileReader const* input) { return input->HasBWAVMetadata(); });
    std::optional<unsigned long long> timeReference;
    if (described != inputs.end())
    {
        String const mode = inputs.size() == 1 ? "mono" : "multitrack";
        String const line =
            CodingHistory::Line(first.GetSampleRate(), first.GetBitsPerSample(), mode, historyText);
        String const body = CodingHistory::AppendLine((*described)->GetBextBody(), line);
        // AppendLine pads the body to at least 602 bytes, so once any input has a bext a time
        // reference is always found.
        timeReference = timeReferenceIn(body);
        carried.Add("bext", body);
    }
    auto const withIXml = std::find_if(inputs.begin(), inputs.end(),
                                       [](AudioFileReader const* input) { return !input->GetIXmlText().IsEmpty(); });
    String const ixml = withIXml != inputs.end() ? (*withIXml)->GetIXmlText() : String();
    // An iXML chunk is added even when no input has one, because WithTracks builds a fresh
    // document from empty text.
    carried.Add("iXML", IXmlTrackList::WithTracks(ixml, trackNames, timeReference, first.GetSampleRate()));
    return carried;
}

void CarriedChunks::Add(char const (&id)[5], String body)
{
    if (body.ToStdString().size() > std::numeric_limits<unsigned int>::max())
        return;
    chunks.push_back({{id[0], id[1], id[2], id[3]}, std::move(body)});
}

unsigned long long CarriedChunks::GetStoredSize() const noexcept
{
    unsigned long long size = 0;
    for (Chunk const& chunk : chunks)
    {
        unsigned long long const bodySize = chunk.body.ToStdString().size();
        // Each chunk costs 8 header bytes, its body and a pad byte for an odd body: a 603-byte
        // body takes 8 + 603 + 1 = 612.
        size += 8 + bodySize + (bodySize & 1);
    }
    return size;
}

bool CarriedChunks::WriteTo(FileWriter& output) const
{
    bool written = true;
    for (Chunk const& chunk : chunks)
    {
        std::string const& body = chunk.body.ToStdString();
        // The write comes before "&& written", so every later write is still attempted after one
        // fails, and the result still reports the failure.
        written = output.Write(chunk.id.data(), chunk.id.size()) && written;
        written = output.WriteInt(static_cast<int>(body.size())) && written;
        written = output.Write(body.data(), body.size()) && written;
        // The pad byte is not counted in the size field, matching GetStoredSize.
        if (body.size() % 2 != 0)
            written = output.WriteByte(0) && written;
    }
    return written;
}

} // namespace zet
