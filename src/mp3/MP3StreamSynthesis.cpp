#include "mp3/MP3Stream.h"

#include "mp3/Constants.h"
#include "mp3/DCT.h"

namespace MP3Decoder
{
namespace
{
constexpr int Rows = 17;
}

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
    float const* __restrict b;
    int phase;
    if ((offset & 1) == 0)
    {
        DCT::dct64(buffer0 + Rows * offset, buffer1 + Rows * (offset + 1), bandSamples);
        b = buffer1;
        phase = offset + 1;
    }
    else
    {
        DCT::dct64(buffer1 + Rows * ((offset + 1) & 15), buffer0 + Rows * offset, bandSamples);
        b = buffer0;
        phase = offset;
    }

    // Every output is a dot product along one row of the history. The loops run over the
    // columns outside and the rows inside, so that the rows go side by side in vector
    // registers while each row still sums its terms in column order.
    auto const& window = constants.synthesisWindow;
    float* const samples = out + samplesDone;

    float head[16] = {};
    for (int k = 0; k < 16; k += 2)
    {
        float const* __restrict const evenWindow = window[16 - phase + k];
        float const* __restrict const oddWindow = window[17 - phase + k];
        float const* __restrict const evenColumn = b + Rows * k;
        float const* __restrict const oddColumn = b + Rows * (k + 1);
        for (int row = 0; row < 16; ++row)
            head[row] += evenWindow[row] * evenColumn[row] - oddWindow[row] * oddColumn[row];
    }
    for (int row = 0; row < 16; ++row)
        samples[row] = head[row];

    {
        float sum = 0.0f;
        for (int k = 0; k < 16; k += 2)
            sum += window[16 - phase + k][16] * b[Rows * k + 16];
        samples[16] = sum;
    }

    // Rows 15 down to 1 give outputs 17 to 31; row 0 is computed along only to keep the
    // vectors whole.
    float tail[16];
    {
        float const* __restrict const firstWindow = window[16 + phase];
        float const* __restrict const lastColumn = b + Rows * 15;
        for (int row = 0; row < 16; ++row)
            tail[row] = -firstWindow[row] * lastColumn[row];
    }
    for (int m = 0; m < 15; ++m)
    {
        float const* __restrict const columnWindow = window[15 + phase - m];
        float const* __restrict const column = b + Rows * m;
        for (int row = 0; row < 16; ++row)
            tail[row] -= columnWindow[row] * column[row];
    }
    for (int row = 1; row < 16; ++row)
        samples[32 - row] = tail[row];

    samplesDone += 32;
}

} // namespace MP3Decoder
