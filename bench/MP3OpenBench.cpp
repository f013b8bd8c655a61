// Opens an MPEG audio file through the reader the tool uses and reads its first second;
// reports the time each took.
// Usage: mp3_open_bench FILE

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/containers/AudioBuffer.h"

#include <chrono>
#include <cstdio>

namespace
{
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    zet::File const file = zet::File::GetCurrentWorkingDirectory().GetChildFile(zet::String(argv[1]));

    auto const start = std::chrono::steady_clock::now();
    auto const reader = zet::AudioFileReader::CreateReaderFor(file);
    double const openTime = millisecondsSince(start);
    if (reader == nullptr)
        return 1;

    auto const second = static_cast<unsigned long long>(reader->GetSampleRate());
    zet::AudioBuffer buffer(reader->GetNumChannels(), second);
    auto const readStart = std::chrono::steady_clock::now();
    bool const ok = reader->ReadSamples(buffer, 0, second, 0);
    double const readTime = millisecondsSince(readStart);

    // Touch the output so that no decoding work can be left out.
    double checksum = 0.0;
    for (unsigned int channel = 0; channel < reader->GetNumChannels(); ++channel)
        for (unsigned long long i = 0; i < second; i += 97)
            checksum += buffer.GetReadPointer(channel)[i];

    std::printf("opened in %.1f ms (%lld samples per channel, %u channels), first second read in %.1f ms%s, "
                "checksum %.6f\n",
                openTime, reader->GetLengthInSamples(), reader->GetNumChannels(), readTime, ok ? "" : " (failed)",
                checksum);
    return ok ? 0 : 1;
}
