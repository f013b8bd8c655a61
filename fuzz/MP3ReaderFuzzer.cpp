// Opens arbitrary bytes as an MP3 file, reads its whole length in pieces and seeks once.
#include "FuzzInputFile.h"
#include "FuzzSetup.h"

#include "audiofiles/AudioFileReader.h"
#include "containers/AudioBuffer.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    SilenceLibraryMessages();
    static FuzzInputFile const input(".mp3");
    zet::File const file = input.Write(data, size);
    try
    {
        auto reader = zet::AudioFileReader::CreateReaderFor(file);
        if (reader == nullptr)
            return 0;
        auto const frames = static_cast<unsigned long long>(reader->GetLengthInSamples());
        zet::AudioBuffer buffer(std::max(reader->GetNumChannels(), 2u), 1000);
        for (unsigned long long start = 0; start < frames + 1000; start += 1000)
            reader->ReadSamples(buffer, 0, 1000, start);
        // One seek back into the middle, with its warm-up.
        reader->ReadSamples(buffer, 0, 1000, frames / 2);
    }
    catch (zet::Exception const&)
    {
    }
    return 0;
}
