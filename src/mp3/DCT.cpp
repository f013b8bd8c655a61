#include "mp3/DCT.h"

#include "mp3/Constants.h"

namespace MP3Decoder
{
namespace
{
/** Size-N transform by the even/odd split: the even outputs are the half-size transform
    of the folded sums, the odd ones are neighbour sums of the half-size transform of the
    differences divided by 2 cos((2i + 1) pi / 2N). Everything is a compile-time size, so
    the whole recursion flattens into straight-line code. */
template <int N, int Stage>
[[gnu::always_inline]] inline void transform(float const* in, float* out)
{
    if constexpr (N == 1)
    {
        out[0] = in[0];
    }
    else
    {
        float const* const factors = constants.cosTables[Stage];
        float sums[N / 2];
        float differences[N / 2];
        for (int i = 0; i < N / 2; ++i)
        {
            sums[i] = in[i] + in[N - 1 - i];
            differences[i] = (in[i] - in[N - 1 - i]) * factors[i];
        }
        float even[N / 2];
        float odd[N / 2];
        transform<N / 2, Stage + 1>(sums, even);
        transform<N / 2, Stage + 1>(differences, odd);
        for (int k = 0; k < N / 2 - 1; ++k)
        {
            out[2 * k] = even[k];
            out[2 * k + 1] = odd[k] + odd[k + 1];
        }
        out[N - 2] = even[N / 2 - 1];
        out[N - 1] = odd[N / 2 - 1];
    }
}
} // namespace

void DCT::dct64(float* out0, float* out1, float const* subbandValues)
{
    float x[32];
    transform<32, 0>(subbandValues, x);
    for (int k = 0; k <= 16; ++k)
        out0[16 * k] = x[16 - k];
    for (int k = 0; k < 16; ++k)
        out1[16 * k] = x[16 + k];
}

} // namespace MP3Decoder
