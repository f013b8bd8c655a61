// Decodes an MPEG audio file to float samples and reports the time the decoding took.
// Usage: mp3_decode_bench FILE

#include "support/MemoryInputStream.h"
#include "mp3/MP3Stream.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    zet::test::MemoryInputStream source(std::move(bytes));

    auto const start = std::chrono::steady_clock::now();
    auto stream = std::make_unique<MP3Decoder::MP3Stream>(source);
    float left[1152];
    float right[1152];
    long long samples = 0;
    double checksum = 0.0;
    int samplesDone = 0;
    while (stream->decodeNextBlock(left, right, samplesDone) >= 0)
    {
        // Touch the output so that no decoding work can be left out.
        for (int i = 0; i < samplesDone; i += 97)
            checksum += left[i] + right[i];
        samples += samplesDone;
        samplesDone = 0;
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("decoded %lld samples per channel (%d Hz) in %.3f s, checksum %.6f\n", samples,
                stream->getFrame().getFrequency(), seconds, checksum);
    return 0;
}
