#include "mp3/MP3Stream.h"

#include "mp3/Constants.h"
#include "mp3/DCT.h"

namespace MP3Decoder
{

void MP3Stream::synthesise(float const* bandSamples, int channel, float* out, int& samplesDone)
{
    // The two channels of a slot share one ring position; channel 0 moves it on.
    int offset = synthesisOffset;
    if (channel == 0)
    {
        offset = (offset + 15) & 15;
        synthesisOffset = offset;
    }

    float* const buffer0 = synthesisBuffers[channel][0];
    float* const buffer1 = synthesisBuffers[channel][1];
    float const* b;
    int phase;
    if ((offset & 1) == 0)
    {
        DCT::dct64(buffer0 + offset, buffer1 + offset + 1, bandSamples);
        b = buffer1;
        phase = offset + 1;
    }
    else
    {
        DCT::dct64(buffer1 + ((offset + 1) & 15), buffer0 + offset, bandSamples);
        b = buffer0;
        phase = offset;
    }

    float const* w = constants.decodeWin + 16 - phase;
    float* const samples = out + samplesDone;

    for (int j = 0; j < 16; ++j, b += 16, w += 32)
    {
        float sum = 0.0f;
        for (int k = 0; k < 16; k += 2)
            sum += w[k] * b[k] - w[k + 1] * b[k + 1];
        samples[j] = sum;
    }

    {
        float sum = 0.0f;
        for (int k = 0; k < 16; k += 2)
            sum += w[k] * b[k];
        samples[16] = sum;
    }

    b -= 16;
    w -= 32;
    w += 2 * phase;
    for (int j = 17; j < 32; ++j, b -= 16, w -= 32)
    {
        float sum = -w[0] * b[15];
        for (int m = 0; m < 15; ++m)
            sum -= w[-1 - m] * b[m];
        samples[j] = sum;
    }

    samplesDone += 32;
}

} // namespace MP3Decoder
