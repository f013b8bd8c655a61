#include "zet/audiofiles/metadata/CarriedChunks.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/metadata/CodingHistory.h"
#include "zet/audiofiles/metadata/IXmlTrackList.h"
#include "zet/files/FileWriter.h"

#include <limits>

namespace zet
{

CarriedChunks CarriedChunks::ForSplitChannel(AudioFileReader const& input, unsigned int channel,
                                             String const& historyText)
{
    CarriedChunks carried;
    carried.SetValidBitsPerSample(input.GetValidBitsPerSample());
    carried.SetBigEndian(input.IsRifx());
    if (input.HasBWAVMetadata())
    {
        String const line =
            CodingHistory::Line(input.GetSampleRate(), input.GetBitsPerSample(), "mono", historyText);
        carried.Add("bext", CodingHistory::AppendLine(input.GetBextBody(), line));
    }
    if (String const ixml = input.GetIXmlText(); !ixml.IsEmpty())
        carried.Add("iXML", IXmlTrackList::ReduceToTrack(ixml, channel));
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
        written = output.Write(chunk.id.data(), chunk.id.size()) && written;
        written = output.WriteInt(static_cast<int>(body.size())) && written;
        written = output.Write(body.data(), body.size()) && written;
        if (body.size() % 2 != 0)
            written = output.WriteByte(0) && written;
    }
    return written;
}

} // namespace zet
