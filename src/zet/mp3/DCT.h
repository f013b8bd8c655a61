#pragma once

#include "zet/mp3/Float4.h"

namespace MP3Decoder
{

/** The transforms of the filter banks, each for four inputs at once: one per vector lane. */
struct DCT
{
    /** The 32-point type-II cosine transform X[m] = sum x[n] cos((2n + 1) m pi / 64) of
        four slots of sub-band samples, unscaled: X[0..31] of slots[i] to transformed[i]. */
    static void dct64x4(float const* const (&slots)[4], float (*transformed)[32]);
    /** The same for eight slots, on processors with AVX2 only. */
    static void dct64x8(float const* const (&slots)[8], float (*transformed)[32]);

    /** The 36-point inverse MDCT of four adjacent sub-bands' 18 lines each, windowed (lane
        j by lane j of windows) and overlap-added. Histories and outputs are time slot major
        with 32 sub-bands a slot: sub-band j of the four writes its 18 time samples to
        out[j], out[32 + j], ..., out[544 + j] and keeps the second half at overlap[j],
        overlap[32 + j], .... */
    static void dct36x4(float const (*lines)[18], float* overlap, Float4 const* windows, float* out);
    /** The same for eight sub-bands, on processors with AVX2 only. */
    static void dct36x8(float const (*lines)[18], float* overlap, Float8 const* windows, float* out);

    /** The same for the three 12-point transforms of short blocks, whose lines are
        window-interleaved; the windows sit at 6, 12 and 18 of the 36 points. */
    static void dct12x4(float const (*lines)[18], float* overlap, Float4 const* windows, float* out);

    /** The same two transforms for one sub-band, where blocks of a granule differ by
        sub-band (mixed blocks). */
    static void dct36(float const* lines, float* overlap, float const* window, float* out);
    static void dct12(float const* lines, float* overlap, float const* window, float* out);
};

} // namespace MP3Decoder
