#include "zet/mp3/MP3Stream.h"

#include "zet/mp3/Constants.h"

#include <cstring>

namespace MP3Decoder
{

void MP3Stream::layer1Step1(SideInfoLayer1& sideInfo)
{
    std::memset(&sideInfo, 0, sizeof(sideInfo));
    int const channels = frame.numChannels;
    // From the bound on, joint stereo codes one allocation shared by both channels; below it, each
    // channel has its own.
    int const bound = channels == 2 ? joinedStereoBound(32) : 32;

    for (int sb = 0; sb < bound; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            sideInfo.allocation[sb][ch] = static_cast<unsigned char>(getBits(4));
    for (int sb = bound; sb < 32; ++sb)
        sideInfo.allocation[sb][0] = sideInfo.allocation[sb][1] = static_cast<unsigned char>(getBits(4));

    // Scale indices are read per channel even above the bound, since the shared allocation was
    // copied to both channels.
    for (int sb = 0; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (sideInfo.allocation[sb][ch] != 0)
                sideInfo.scaleIndex[sb][ch] = static_cast<unsigned char>(getBits(6));
}

void MP3Stream::layer1Step2(SideInfoLayer1& sideInfo, float (*fraction)[32])
{
    int const channels = frame.numChannels;
    int const bound = channels == 2 ? joinedStereoBound(32) : 32;

    // A code of n + 1 bits stands for c + 1 - 2^n steps of 2 / (2^(n + 1) - 1).
    auto const requantise = [](int allocation, unsigned int code, int scaleIndex) {
        return static_cast<float>(static_cast<int>(code) + 1 - (1 << allocation)) *
               constants.muls[allocation + 1][scaleIndex];
    };

    for (int sb = 0; sb < bound; ++sb)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            int const n = sideInfo.allocation[sb][ch];
            // n is at most 15 from its 4 bits, so a code takes at most 16 bits, the most getBits
            // gives. For n = 2, the three-bit codes 0 to 7 give factors -3 to 4.
            fraction[ch][sb] = n != 0 ? requantise(n, getBits(n + 1), sideInfo.scaleIndex[sb][ch]) : 0.0f;
        }
    }
    for (int sb = bound; sb < 32; ++sb)
    {
        int const n = sideInfo.allocation[sb][0];
        if (n == 0)
        {
            fraction[0][sb] = fraction[1][sb] = 0.0f;
            continue;
        }
        // One code serves both channels, each scaled by its own scale index.
        unsigned int const code = getBits(n + 1);
        fraction[0][sb] = requantise(n, code, sideInfo.scaleIndex[sb][0]);
        fraction[1][sb] = requantise(n, code, sideInfo.scaleIndex[sb][1]);
    }
}

void MP3Stream::decodeLayer1Frame(float* left, float* right, int& samplesDone)
{
    SideInfoLayer1 sideInfo;
    float fraction[2][32];
    layer1Step1(sideInfo);
    for (int slot = 0; slot < 12; ++slot)
    {
        layer1Step2(sideInfo, fraction);
        if (frame.numChannels == 1)
        {
            synthesise(fraction[0], 0, left, samplesDone);
        }
        else
        {
            // synthesise adds 32 to its counter, so left advances a copy. That way both channels
            // write at the same index while samplesDone advances only once.
            int leftDone = samplesDone;
            synthesise(fraction[0], 0, left, leftDone);
            synthesise(fraction[1], 1, right, samplesDone);
        }
    }
}

} // namespace MP3Decoder
