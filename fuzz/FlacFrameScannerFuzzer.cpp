// Counts the frames of arbitrary bytes with the FLAC frame scanner and, where it vouches for
// a count, decodes them: libsndfile must deliver exactly that many frames, or fail.
#include "FuzzInputFile.h"
#include "FuzzSetup.h"

#include "zet/audiofiles/formats/FlacFrameScanner.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/files/FileReader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    SilenceLibraryMessages();
    static FuzzInputFile const input(".flac");
    zet::FileReader stream(input.Write(data, size));
    auto const scanned = zet::FlacFrameScanner::CountFrames(stream);
    if (!scanned.has_value())
        return 0;
    zet::SoundFileDecoder decoder(stream);
    // Refused when the header counts more frames than the stream holds.
    if (decoder.GetNumChannels() == 0)
        return 0;
    if (decoder.GetLengthInFrames() != *scanned)
        __builtin_trap();
    constexpr long long blockFrames = 4096;
    std::vector<int> block(static_cast<std::size_t>(blockFrames * decoder.GetNumChannels()));
    long long decoded = 0;
    long long got = 0;
    while ((got = decoder.Read(block.data(), blockFrames)) > 0)
        decoded += got;
    // Frames whose checksums hold may still not decode: that fails the read, as in a split.
    if (got == 0 && decoded != *scanned)
        __builtin_trap();
    return 0;
}
