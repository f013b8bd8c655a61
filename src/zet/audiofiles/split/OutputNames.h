#pragma once

#include "zet/files/File.h"
#include "zet/text/String.h"

#include <optional>
#include <vector>

namespace zet::split
{

/** The file names of one input's outputs, channel by channel: "take.wav" gives
    "take_1.wav", "take_2.wav" …, or names after the recording's track names
    ("take_Boom.wav"). */
class OutputNames
{
public:
    /** Numbered names. */
    explicit OutputNames(File const& input);
    /** Names after the iXML track names of input's numChannels channels. A name loses the
        characters that common file systems refuse (each becomes "_") and its leading and
        trailing spaces and dots. A channel without a name is numbered; a name that
        several channels get, compared without case, is followed by "_" and the number. */
    OutputNames(File const& input, String const& iXml, unsigned int numChannels);

    /** What the output of channel (1-based) adds to the input's name before its
        extension: "_3", "_Boom". */
    String GetSuffix(unsigned int channel) const;
    String GetFileName(unsigned int channel) const;
    /** Whether fileName has the form of this input's output names: its name without
        extension, "_", something, its extension. */
    bool MayName(String const& fileName) const;
    /** The channel (1-based) whose output fileName names. */
    std::optional<unsigned int> ChannelNamedBy(String const& fileName) const;
    /** Throws when the outputs of two of channels (0-based) get one name, compared
        without case, as track names can make them ("Lav_2", and "Lav" twice). */
    void CheckDistinct(File const& input, std::vector<unsigned int> const& channels) const;

private:
    String stem;
    String extension;
    /** What follows stem and "_" for each channel; empty for numbered names. */
    std::vector<String> trackParts;
};

} // namespace zet::split
