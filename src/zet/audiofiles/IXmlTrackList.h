#pragma once

#include "zet/text/String.h"

namespace zet
{

/** The TRACK_LIST of an iXML document, rewritten for a mono file split out of the
    recording it describes. The rest of the document is kept byte for byte. */
class IXmlTrackList
{
public:
    /** The document with its TRACK_LIST holding only the track of the given interleave
        position (1-based): TRACK_COUNT, CHANNEL_INDEX and INTERLEAVE_INDEX become 1 and
        the track's other fields stay. A track is found by its INTERLEAVE_INDEX, or by
        its CHANNEL_INDEX when it has none. When no track is found the list is emptied
        and TRACK_COUNT becomes 0, so that no output carries another channel's name. A
        document that does not parse, or has no TRACK_LIST, comes back unchanged. */
    static String ReduceToTrack(String const& document, unsigned int interleaveIndex);
};

} // namespace zet
