#pragma once

#include "zet/files/File.h"
#include "zet/text/String.h"

#include <vector>

namespace zet::split
{

/** The channels a user chose to split, as a list of numbers from 1 and ranges ("2,4-5",
    "1-8,12"); every channel when nothing was chosen. */
class ChannelSelection
{
public:
    /** Every channel. */
    ChannelSelection() = default;

    /** The channels of list; throws for a list that is empty or malformed. */
    static ChannelSelection Parse(String const& list);

    /** Whether channel (1-based) is chosen. */
    bool Contains(unsigned int channel) const;
    /** The chosen channels of input, which has numChannels, 0-based and in ascending order;
        throws when a chosen channel is not in input. */
    std::vector<unsigned int> ChannelsOf(File const& input, unsigned int numChannels) const;

private:
    struct Range
    {
        unsigned int first;
        unsigned int last;
    };
    /** Empty for every channel. */
    std::vector<Range> ranges;
};

} // namespace zet::split
