#pragma once

#include "zet/text/String.h"

#include <map>
#include <optional>
#include <vector>

namespace zet
{

/** The TRACK_LIST of an iXML document, rewritten for a mono file split out of the
    recording it describes, or for a recording merged from mono files. The rest of the
    document is kept byte for byte. */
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

    /** The document of a file merged from mono files, with a TRACK_LIST of one track per
        name, in channel order (CHANNEL_INDEX and INTERLEAVE_INDEX its 1-based position),
        in the place of its own or after its other elements; the rest is kept byte for
        byte, but the time stamp of its SPEED, where it has one, says timeReference at
        sampleRate, as the bext chunk beside it does. A document that is empty or does
        not parse gives a new one that holds only the track list. */
    static String WithTracks(String const& document, std::vector<String> const& names,
                             std::optional<unsigned long long> timeReference, double sampleRate);

    /** The NAME of each track by its interleave position (1-based), found as ReduceToTrack
        finds a track; the first track of a position counts. Empty for a document that does
        not parse or lists no tracks. */
    static std::map<unsigned int, String> TrackNames(String const& document);
};

} // namespace zet
