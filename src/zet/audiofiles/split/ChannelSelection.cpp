/*
 * Parses a comma-separated list of 1-based channel numbers and ranges into a list of ranges, then
 * turns those ranges into the 0-based channels chosen of an input after checking each range
 * against its channel count. An empty range list, as a default-made selection holds, stands for
 * every channel.
 */
#include "zet/audiofiles/split/ChannelSelection.h"

#include "zet/utils/Exception.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace zet::split
{
namespace
{
/** A channel number: digits without a leading zero, at most nine of them. */
std::optional<unsigned int> channelNumber(std::string_view text)
{
    constexpr std::size_t maxDigits = 9;
    // Nine digits keep value below 10^9, so the unsigned sum cannot overflow; a leading zero, a
    // lone "0" included, is refused, which also keeps channel 0 out.
    if (text.empty() || text.size() > maxDigits || text.front() == '0')
        return std::nullopt;
    unsigned int value = 0;
    for (char digit : text)
    {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned int>(digit - '0');
    }
    return value;
}
} // namespace

ChannelSelection ChannelSelection::Parse(String const& list)
{
    ChannelSelection selection;
    std::string_view rest(list.ToStdString());
    for (bool more = true; more;)
    {
        std::size_t const comma = rest.find(',');
        std::string_view const item = rest.substr(0, comma);
        more = comma != std::string_view::npos;
        // The last item takes the rest, so an empty list or a trailing comma yields an empty item,
        // which channelNumber refuses and Parse then throws for.
        rest.remove_prefix(more ? comma + 1 : rest.size());
        std::size_t const dash = item.find('-');
        auto const first = channelNumber(item.substr(0, dash));
        // An item without a dash is one channel, so "4" gives 4-4; "4-5" splits at its first dash,
        // "4-5-6" fails on the second dash, and "5-4" throws as last < first.
        auto const last = dash == std::string_view::npos ? first : channelNumber(item.substr(dash + 1));
        if (!first.has_value() || !last.has_value() || *last < *first)
            ZET_THROW("Invalid channel list " + list.Quoted('"') +
                      ": give channel numbers from 1 and ranges, separated by commas, such as 2,4-5.");
        selection.ranges.push_back({*first, *last});
    }
    return selection;
}

bool ChannelSelection::Contains(unsigned int channel) const
{
    return ranges.empty() || std::any_of(ranges.begin(), ranges.end(), [channel](Range const& range) {
               return range.first <= channel && channel <= range.last;
           });
}

std::vector<unsigned int> ChannelSelection::ChannelsOf(File const& input, unsigned int numChannels) const
{
    // Every range is checked before any channel is listed; the message names the first channel the
    // input lacks, so range 3-6 of a 4-channel input names 5.
    for (Range const& range : ranges)
        if (range.last > numChannels)
            ZET_THROW("Cant split channel " + String(std::max(range.first, numChannels + 1)) + " of " +
                      input.GetFullPathName().Quoted('"') + " file: it has " + String(numChannels) + " channels.");
    std::vector<unsigned int> channels;
    // Walking 1..numChannels gives ascending channels without duplicates even for overlapping or
    // unordered ranges such as "4-5,2,4".
    for (unsigned int channel = 1; channel <= numChannels; ++channel)
        if (Contains(channel))
            channels.push_back(channel - 1);
    return channels;
}

} // namespace zet::split
