#include "zet/mp3/DCT.h"

#include "zet/mp3/Constants.h"

#include <type_traits>

// Float8 values cross no call: all that takes them is inlined into the AVX2 variants.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace MP3Decoder
{
namespace
{
/** A factor held in all four lanes of a Float4, in all lanes of Vector. */
template <typename Vector>
[[gnu::always_inline]] inline Vector inAllLanes(Float4 factor) noexcept
{
    if constexpr (sizeof(Vector) == sizeof(Float4))
        return factor;
    else
        return __builtin_shufflevector(factor, factor, 0, 1, 2, 3, 0, 1, 2, 3);
}

// The transforms are written once over a Sample that is a float for one input or a Float4
// for four side by side (or a Float8 for eight); all take the same operations in the same order.
// A Float8 holds eight inputs, a scalar factor applying to each lane.
template <typename Sample>
[[gnu::always_inline]] inline Sample loadAt(float const* at) noexcept
{
    if constexpr (sizeof(Sample) == sizeof(float))
        return *at;
    else
        return loadVector<Sample>(at);
}

/** The transform factors as the Sample type: its copy in all four lanes for Float4, the
    scalar table otherwise. */
template <typename Sample, typename ScalarTable, typename LaneTable>
auto const& factors(ScalarTable const& scalar, LaneTable const& lanes) noexcept
{
    if constexpr (sizeof(Sample) == sizeof(Float4))
        return lanes;
    else
        return scalar;
}

inline void storeAt(float* at, float value) noexcept
{
    *at = value;
}

template <typename Vector>
[[gnu::always_inline]] inline void storeAt(float* at, Vector const& value) noexcept
{
    storeVector(at, value);
}

/** Lines 0..17 of four adjacent sub-bands, one sub-band a lane. */
[[gnu::always_inline]] inline void loadSubbands(float const (*lines)[18], Float4* x) noexcept
{
    for (int i = 0; i < 16; i += 4)
    {
        Float4 r0 = load4(lines[0] + i);
        Float4 r1 = load4(lines[1] + i);
        Float4 r2 = load4(lines[2] + i);
        Float4 r3 = load4(lines[3] + i);
        transpose4(r0, r1, r2, r3);
        x[i] = r0;
        x[i + 1] = r1;
        x[i + 2] = r2;
        x[i + 3] = r3;
    }
    for (int i = 16; i < 18; ++i)
        x[i] = Float4{lines[0][i], lines[1][i], lines[2][i], lines[3][i]};
}

/** Size-N transform by the even/odd split: the even outputs are the half-size transform
    of the folded sums, the odd ones are neighbour sums of the half-size transform of the
    differences divided by 2 cos((2i + 1) pi / 2N). Everything is a compile-time size, so
    the whole recursion flattens into straight-line code. */
template <int N, int Stage, typename Vector>
[[gnu::always_inline]] inline void transform(Vector const* in, Vector* out)
{
    if constexpr (N == 1)
    {
        out[0] = in[0];
    }
    else
    {
        Float4 const* const factors = constants.cosLaneTables[Stage];
        Vector sums[N / 2];
        Vector differences[N / 2];
        for (int i = 0; i < N / 2; ++i)
        {
            sums[i] = in[i] + in[N - 1 - i];
            differences[i] = (in[i] - in[N - 1 - i]) * inAllLanes<Vector>(factors[i]);
        }
        Vector even[N / 2];
        Vector odd[N / 2];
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
template <typename Sample>
inline void dct9(Sample const* a, Sample* f)
{
    auto const& cos18 = factors<Sample>(constants.cos18, constants.cos18Lanes);
    for (int m = 0; m < 5; ++m)
    {
        auto const& c = cos18[m];
        Sample const even = a[0] * c[0] + a[2] * c[2] + a[4] * c[4] + a[6] * c[6] + a[8] * c[8];
        Sample const odd = a[1] * c[1] + a[3] * c[3] + a[5] * c[5] + a[7] * c[7];
        f[m] = even + odd;
        f[8 - m] = even - odd;
    }
}

template <typename Sample>
[[gnu::always_inline]] inline void imdct36(Sample const* __restrict lines, float* __restrict overlap, Sample const* __restrict window,
             float* __restrict out)
{
    // The IMDCT is an 18-point DCT-IV, folded. 2 cos(pi (2m + 1) / 72) DCT-IV[m] is the
    // DCT-III of the neighbour sums; its even half is a 9-point DCT-III of the even
    // samples, its odd half a 9-point DCT-IV, reduced the same way. The remaining factors
    // are in the window.
    Sample even[9];
    Sample odd[9];
    even[0] = lines[0];
    odd[0] = lines[1] + lines[0];
    Sample previousOdd = odd[0];
    for (int i = 1; i < 9; ++i)
    {
        even[i] = lines[2 * i] + lines[2 * i - 1];
        Sample const oddSample = lines[2 * i + 1] + lines[2 * i];
        odd[i] = oddSample + previousOdd;
        previousOdd = oddSample;
    }
    Sample evenOut[9];
    Sample oddOut[9];
    dct9(even, evenOut);
    dct9(odd, oddOut);
    Sample d[18];
    auto const& oddScale = factors<Sample>(constants.oddScale36, constants.oddScale36Lanes);
    for (int m = 0; m < 9; ++m)
    {
        Sample const o = oddOut[m] * oddScale[m];
        d[m] = evenOut[m] + o;
        d[17 - m] = evenOut[m] - o;
    }

    for (int n = 0; n < 9; ++n)
        storeAt(out + 32 * n, window[n] * d[n + 9] + loadAt<Sample>(overlap + 32 * n));
    for (int n = 9; n < 18; ++n)
        storeAt(out + 32 * n, window[n] * d[26 - n] + loadAt<Sample>(overlap + 32 * n));
    for (int n = 18; n < 27; ++n)
        storeAt(overlap + 32 * (n - 18), window[n] * d[26 - n]);
    for (int n = 27; n < 36; ++n)
        storeAt(overlap + 32 * (n - 18), window[n] * d[n - 27]);
}

template <typename Sample>
void imdct12(Sample const* __restrict lines, float* __restrict overlap, Sample const* __restrict window,
             float* __restrict out)
{
    Sample block[36] = {};
    auto const& cos24 = factors<Sample>(constants.cos24, constants.cos24Lanes);
    for (int w = 0; w < 3; ++w)
    {
        Sample t[6];
        for (int m = 0; m < 6; ++m)
        {
            auto const& c = cos24[m];
            t[m] = lines[w] * c[0] + lines[3 + w] * c[1] + lines[6 + w] * c[2] + lines[9 + w] * c[3] +
                   lines[12 + w] * c[4] + lines[15 + w] * c[5];
        }
        // The 12 outputs are +t[3..5], -t[5..0], -t[0..2]; the signs are in the window.
        Sample* const y = block + 6 + 6 * w;
        for (int n = 0; n < 3; ++n)
            y[n] += window[n] * t[n + 3];
        for (int n = 3; n < 9; ++n)
            y[n] += window[n] * t[8 - n];
        for (int n = 9; n < 12; ++n)
            y[n] += window[n] * t[n - 9];
    }
    for (int n = 0; n < 18; ++n)
    {
        storeAt(out + 32 * n, block[n] + loadAt<Sample>(overlap + 32 * n));
        storeAt(overlap + 32 * n, block[n + 18]);
    }
}
/** The cosine transform of Lanes slots, one a lane: four slots at a time go through
    transposes, and eight are two fours side by side. */
template <int Lanes>
[[gnu::always_inline]] inline void dct64(float const* const (&slots)[Lanes], float (*transformed)[32])
{
    using Vector = std::conditional_t<Lanes == 4, Float4, Float8>;
    Vector x[32];
    for (int n = 0; n < 32; n += 4)
    {
        Float4 quarters[Lanes / 4][4];
        for (int half = 0; half < Lanes / 4; ++half)
        {
            Float4* const r = quarters[half];
            for (int slot = 0; slot < 4; ++slot)
                r[slot] = load4(slots[4 * half + slot] + n);
            transpose4(r[0], r[1], r[2], r[3]);
        }
        for (int i = 0; i < 4; ++i)
        {
            if constexpr (Lanes == 4)
                x[n + i] = quarters[0][i];
            else
                x[n + i] = __builtin_shufflevector(quarters[0][i], quarters[1][i], 0, 1, 2, 3, 4, 5, 6, 7);
        }
    }
    Vector y[32];
    transform<32, 0>(x, y);
    for (int m = 0; m < 32; m += 4)
    {
        for (int half = 0; half < Lanes / 4; ++half)
        {
            Float4 r[4];
            for (int i = 0; i < 4; ++i)
            {
                if constexpr (Lanes == 4)
                    r[i] = y[m + i];
                else if (half == 0)
                    r[i] = __builtin_shufflevector(y[m + i], y[m + i], 0, 1, 2, 3);
                else
                    r[i] = __builtin_shufflevector(y[m + i], y[m + i], 4, 5, 6, 7);
            }
            transpose4(r[0], r[1], r[2], r[3]);
            for (int slot = 0; slot < 4; ++slot)
                store4(transformed[4 * half + slot] + m, r[slot]);
        }
    }
}
} // namespace

void DCT::dct64x4(float const* const (&slots)[4], float (*transformed)[32])
{
    dct64<4>(slots, transformed);
}

[[gnu::target("avx2")]] void DCT::dct64x8(float const* const (&slots)[8], float (*transformed)[32])
{
    dct64<8>(slots, transformed);
}

void DCT::dct36x4(float const (*lines)[18], float* overlap, Float4 const* windows, float* out)
{
    Float4 x[18];
    loadSubbands(lines, x);
    imdct36(x, overlap, windows, out);
}

[[gnu::target("avx2")]] void DCT::dct36x8(float const (*lines)[18], float* overlap, Float8 const* windows,
                                          float* out)
{
    Float4 quarters[2][18];
    loadSubbands(lines, quarters[0]);
    loadSubbands(lines + 4, quarters[1]);
    Float8 x[18];
    for (int i = 0; i < 18; ++i)
        x[i] = __builtin_shufflevector(quarters[0][i], quarters[1][i], 0, 1, 2, 3, 4, 5, 6, 7);
    imdct36(x, overlap, windows, out);
}

void DCT::dct12x4(float const (*lines)[18], float* overlap, Float4 const* windows, float* out)
{
    Float4 x[18];
    loadSubbands(lines, x);
    imdct12(x, overlap, windows, out);
}

void DCT::dct36(float const* lines, float* overlap, float const* window, float* out)
{
    imdct36(lines, overlap, window, out);
}

void DCT::dct12(float const* lines, float* overlap, float const* window, float* out)
{
    imdct12(lines, overlap, window, out);
}

} // namespace MP3Decoder
