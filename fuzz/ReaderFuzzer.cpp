// Opens arbitrary bytes as an audio file named with ZET_FUZZ_EXTENSION, reads every frame
// it claims in pieces, then seeks back into the middle once.
#include "FuzzInputFile.h"
#include "FuzzSetup.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/containers/AudioBuffer.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    SilenceLibraryMessages();
    static FuzzInputFile const input(ZET_FUZZ_EXTENSION);
    zet::File const file = input.Write(data, size);
    try
    {
        auto reader = zet::AudioFileReader::CreateReaderFor(file);
        if (reader == nullptr || !reader->CanReadSamples())
            return 0;
        // Lengths count only what the file holds, so this stays small.
        auto const frames = static_cast<unsigned long long>(reader->GetLengthInSamples());
        // Pieces of at most a million samples: a header may claim tens of thousands of channels.
        unsigned int const channels = reader->GetNumChannels();
        unsigned long long const piece = std::clamp<unsigned long long>((1ULL << 20) / channels, 1, 1000);
        zet::AudioBuffer buffer(channels, piece);
        // A failed read ends the run, as it ends a split.
        for (unsigned long long start = 0; start < frames + piece; start += piece)
            if (!reader->ReadSamples(buffer, 0, piece, start))
                break;
        reader->ReadSamples(buffer, 0, piece, frames / 2);
    }
    catch (zet::Exception const&)
    {
    }
    return 0;
}
