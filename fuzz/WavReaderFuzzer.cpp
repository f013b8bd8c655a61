// Parses a WAV or AIFF header (routed by content) from arbitrary bytes and reads every frame it claims.
#include "FuzzInputFile.h"
#include "FuzzSetup.h"

#include "audiofiles/AudioFileReader.h"
#include "containers/AudioBuffer.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    SilenceLibraryMessages();
    static FuzzInputFile const input(".wav");
    zet::File const file = input.Write(data, size);
    try
    {
        auto reader = zet::AudioFileReader::CreateReaderFor(file);
        if (reader == nullptr || !reader->CanReadSamples())
            return 0;
        // The length counts only frames the file holds, so this stays small.
        auto const frames = static_cast<unsigned long long>(reader->GetLengthInSamples());
        zet::AudioBuffer buffer(reader->GetNumChannels(), std::min<unsigned long long>(frames + 3, 4096));
        for (unsigned long long start = 0; start < frames + 3; start += buffer.GetNumSamples())
            reader->ReadSamples(buffer, 0, buffer.GetNumSamples(), start);
    }
    catch (zet::Exception const&)
    {
    }
    return 0;
}
