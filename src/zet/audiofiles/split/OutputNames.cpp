/*
 * Derives each channel's output file name from the input's name and, when asked, from iXML track
 * names, and recognizes such names again. Both constructors split the input's file name into a
 * stem and an extension; the named one also fills trackParts, which GetSuffix and GetFileName
 * consult before falling back to the channel number. MayName is a quick test of form on stem and
 * extension alone, ChannelNamedBy maps a name back to its channel, and CheckDistinct refuses a set
 * of channels whose names clash without case.
 */
#include "zet/audiofiles/split/OutputNames.h"

#include "zet/audiofiles/metadata/IXmlTrackList.h"
#include "zet/utils/Exception.h"

#include <map>
#include <string>

namespace zet::split
{
namespace
{
/** name without what Windows, macOS and Linux file systems refuse in a file name. */
String usableInFileName(String const& name)
{
    // Works byte by byte on the standard string, so bytes from 0x80 up are kept as they are.
    std::string usable = name.ToStdString();
    for (char& c : usable)
    {
        auto const u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    // Trims spaces and dots at both ends: " .Boom. " gives "Boom". A name of only those becomes
    // empty, and an empty name is numbered by the caller.
    std::size_t const first = usable.find_first_not_of(" .");
    std::size_t const last = usable.find_last_not_of(" .");
    return String(first == std::string::npos ? std::string() : usable.substr(first, last - first + 1));
}
} // namespace

OutputNames::OutputNames(File const& input)
{
    String const stemPath = input.GetFullpathWithoutExtension();
    // stem is the last part of the path without extension, "take" for "/rec/take.wav"; extension
    // is what the file name has past it, dot included: ".wav".
    stem = stemPath.SubString(static_cast<unsigned long>(stemPath.IndexOfLastOccurence('/', false) + 1));
    extension = input.GetFileName().SubString(stem.Length());
}

OutputNames::OutputNames(File const& input, String const& iXml, unsigned int numChannels) : OutputNames(input)
{
    std::map<unsigned int, String> const names = IXmlTrackList::TrackNames(iXml);
    std::vector<String> usable(numChannels);
    // Counts each usable name lowercased, so "Lav" and "lav" count as one name used twice.
    std::map<String, unsigned int> uses;
    for (auto const& [position, name] : names)
        if (position <= numChannels)
            usable[position - 1] = usableInFileName(name);
    for (String const& name : usable)
        if (!name.IsEmpty())
            ++uses[name.ToLowerCase()];
    for (unsigned int channel = 1; channel <= numChannels; ++channel)
    {
        String const& name = usable[channel - 1];
        // Names "Lav", "lav" and "Boom" on channels 1 to 3 of 4 give "Lav_1", "lav_2", "Boom" and
        // "4".
        trackParts.push_back(name.IsEmpty()                       ? String(channel)
                             : uses[name.ToLowerCase()] > 1 ? name + "_" + String(channel)
                                                                  : name);
    }
}

String OutputNames::GetSuffix(unsigned int channel) const
{
    return "_" + (channel <= trackParts.size() ? trackParts[channel - 1] : String(channel));
}

String OutputNames::GetFileName(unsigned int channel) const
{
    return stem + GetSuffix(channel) + extension;
}

bool OutputNames::MayName(String const& fileName) const
{
    unsigned long const partStart = stem.Length() + 1;
    // Needs at least one character between stem plus "_" and extension: with "take" and ".wav",
    // "take_.wav" fails and "take_1.wav" passes.
    return fileName.Length() > partStart + extension.Length() && fileName.SubString(0, partStart) == stem + "_" &&
           fileName.EndsWith(extension);
}

std::optional<unsigned int> OutputNames::ChannelNamedBy(String const& fileName) const
{
    if (!MayName(fileName))
        return std::nullopt;
    // Named outputs are matched by their whole name, with case; a named plan never falls back to
    // reading a number.
    for (unsigned int channel = 1; channel <= trackParts.size(); ++channel)
        if (GetFileName(channel) == fileName)
            return channel;
    if (!trackParts.empty())
        return std::nullopt;
    String const number = fileName.SubString(stem.Length() + 1, fileName.Length() - extension.Length());
    // Tracing "take_12.wav": number is "12", channel 12. At most 9 digits keeps the value within
    // unsigned int, and a leading zero is refused, so "take_0.wav" and "take_01.wav" name no
    // channel. MayName has already ensured number is not empty.
    if (number.Length() > 9 || number[0] == '0')
        return std::nullopt;
    unsigned int channel = 0;
    for (unsigned long i = 0; i < number.Length(); ++i)
    {
        if (number[i] < '0' || number[i] > '9')
            return std::nullopt;
        channel = channel * 10 + static_cast<unsigned int>(number[i] - '0');
    }
    return channel;
}

void OutputNames::CheckDistinct(File const& input, std::vector<unsigned int> const& channels) const
{
    std::map<String, unsigned int> named;
    for (unsigned int const index : channels)
    {
        // channels are 0-based here, while file names and the message use 1-based channels.
        unsigned int const channel = index + 1;
        String const name = GetFileName(channel);
        auto const [taken, isNew] = named.emplace(name.ToLowerCase(), channel);
        if (!isNew)
            ZET_THROW("Cant name the outputs of " + input.GetFullPathName().Quoted('"') +
                      " after its tracks: channels " + String(taken->second) + " and " + String(channel) +
                      " would both be written to " + name.Quoted('"') + ".");
    }
}

} // namespace zet::split
