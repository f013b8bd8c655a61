#include "mp3/DCT.h"

#include "mp3/Constants.h"

// Only g++ takes optimisation settings per function.
#if defined(__clang__)
#define NO_AUTO_VECTORIZE
#else
#define NO_AUTO_VECTORIZE [[gnu::optimize("no-tree-vectorize")]]
#endif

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
/** F[m] = sum a[i] cos(pi i (2m + 1) / 18), m = 0..8: F[8 - m] differs from F[m] only in
    the sign of the odd terms. */
inline void dct9(float const* a, float* f)
{
    for (int m = 0; m < 5; ++m)
    {
        float const* const c = constants.cos18[m];
        float const even = a[0] * c[0] + a[2] * c[2] + a[4] * c[4] + a[6] * c[6] + a[8] * c[8];
        float const odd = a[1] * c[1] + a[3] * c[3] + a[5] * c[5] + a[7] * c[7];
        f[m] = even + odd;
        f[8 - m] = even - odd;
    }
}
} // namespace

void DCT::dct36(float const* __restrict lines, float* __restrict overlap, float const* __restrict window,
                float* __restrict out)
{
    // The IMDCT is an 18-point DCT-IV, folded. 2 cos(pi (2m + 1) / 72) DCT-IV[m] is the
    // DCT-III of the neighbour sums; its even half is a 9-point DCT-III of the even
    // samples, its odd half a 9-point DCT-IV, reduced the same way. The remaining factors
    // are in the window.
    float even[9];
    float odd[9];
    even[0] = lines[0];
    odd[0] = lines[1] + lines[0];
    float previousOdd = odd[0];
    for (int i = 1; i < 9; ++i)
    {
        even[i] = lines[2 * i] + lines[2 * i - 1];
        float const oddSample = lines[2 * i + 1] + lines[2 * i];
        odd[i] = oddSample + previousOdd;
        previousOdd = oddSample;
    }
    float evenOut[9];
    float oddOut[9];
    dct9(even, evenOut);
    dct9(odd, oddOut);
    float d[18];
    for (int m = 0; m < 9; ++m)
    {
        float const o = oddOut[m] * constants.oddScale36[m];
        d[m] = evenOut[m] + o;
        d[17 - m] = evenOut[m] - o;
    }

    for (int n = 0; n < 9; ++n)
        out[32 * n] = window[n] * d[n + 9] + overlap[n];
    for (int n = 9; n < 18; ++n)
        out[32 * n] = window[n] * d[26 - n] + overlap[n];
    for (int n = 18; n < 27; ++n)
        overlap[n - 18] = window[n] * d[26 - n];
    for (int n = 27; n < 36; ++n)
        overlap[n - 18] = window[n] * d[n - 27];
}

void DCT::dct12(float const* __restrict lines, float* __restrict overlap, float const* __restrict window,
                float* __restrict out)
{
    float block[36] = {};
    for (int w = 0; w < 3; ++w)
    {
        float t[6];
        for (int m = 0; m < 6; ++m)
        {
            float const* const c = constants.cos24[m];
            t[m] = lines[w] * c[0] + lines[3 + w] * c[1] + lines[6 + w] * c[2] + lines[9 + w] * c[3] +
                   lines[12 + w] * c[4] + lines[15 + w] * c[5];
        }
        // The 12 outputs are +t[3..5], -t[5..0], -t[0..2]; the signs are in the window.
        float* const y = block + 6 + 6 * w;
        for (int n = 0; n < 3; ++n)
            y[n] += window[n] * t[n + 3];
        for (int n = 3; n < 9; ++n)
            y[n] += window[n] * t[8 - n];
        for (int n = 9; n < 12; ++n)
            y[n] += window[n] * t[n - 9];
    }
    for (int n = 0; n < 18; ++n)
    {
        out[32 * n] = block[n] + overlap[n];
        overlap[n] = block[n + 18];
    }
}

// Left scalar: the halves of each stage are written element by element and would be read
// back as vectors, which stalls store forwarding and costs more than vectors save.
NO_AUTO_VECTORIZE void DCT::dct64(float* __restrict out0, float* __restrict out1,
                                                      float const* __restrict subbandValues)
{
    float x[32];
    transform<32, 0>(subbandValues, x);
    for (int k = 0; k <= 16; ++k)
        out0[k] = x[16 - k];
    for (int k = 0; k < 16; ++k)
        out1[k] = x[16 + k];
}

} // namespace MP3Decoder
