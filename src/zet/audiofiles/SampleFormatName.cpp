/*
 * Builds the phrase for a reader's sample format from its metadata, then names any lossy encoding
 * the samples were decoded from.
 */
#include "zet/audiofiles/SampleFormatName.h"

#include "zet/audiofiles/AudioFileReader.h"

namespace zet
{

String SampleFormatName(AudioFileReader const& reader)
{
    AudioFilesMetadata const& description = reader.GetMetadata();
    String format = String(description.bitsPerSample) + (description.isFloatingPoint ? "-bit floats" : "-bit integers");
    // A companding law replaces the whole bit-depth phrase.
    if (description.companding != Companding::none)
        format = description.companding == Companding::aLaw ? "A-law codes" : "mu-law codes";
    if (String const lossy = reader.GetLossyEncodingName(); !lossy.IsEmpty())
        format += " decoded from " + lossy;
    return format;
}

} // namespace zet
