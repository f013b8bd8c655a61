// Decodes an MPEG audio file through the file reader, as a split does, and reports the
// time that opening and decoding took.
// Usage: mp3_decode_bench FILE

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/files/File.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    zet::File const file(std::filesystem::absolute(argv[1]).c_str());

    auto const start = std::chrono::steady_clock::now();
    auto const reader = zet::AudioFileReader::CreateReaderFor(file);
    if (reader == nullptr)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    unsigned int const numChannels = reader->GetNumChannels();
    auto const length = static_cast<unsigned long long>(reader->GetLengthInSamples());
    // The block a split reads at a time.
    unsigned long long constexpr blockSize = 65536;
    zet::AudioBuffer block(numChannels, std::min(blockSize, length));
    double checksum = 0.0;
    for (unsigned long long position = 0; position < length;)
    {
        unsigned long long const frames = std::min(blockSize, length - position);
        block.Resize(numChannels, frames);
        if (!reader->ReadSamples(block, 0, frames, position))
        {
            std::fprintf(stderr, "error reading %s\n", argv[1]);
            return 1;
        }
        // Touch the output so that no decoding work can be left out.
        for (unsigned int channel = 0; channel < numChannels; ++channel)
            for (unsigned long long i = 0; i < frames; i += 97)
                checksum += block.GetReadPointer(channel)[i];
        position += frames;
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("decoded %llu samples per channel (%.0f Hz) in %.3f s, checksum %.6f\n", length,
                reader->GetSampleRate(), seconds, checksum);
    return 0;
}
