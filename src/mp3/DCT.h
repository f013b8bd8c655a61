#pragma once

namespace MP3Decoder
{

struct DCT
{
    /** The 32-point type-II cosine transform X[m] = sum x[n] cos((2n + 1) m pi / 64) of the
        sub-band samples, unscaled. Writes X[16] down to X[0] to out0[0..16] and X[16] up
        to X[31] to out1[0..15]. */
    static void dct64(float* out0, float* out1, float const* subbandValues);

    /** The 36-point inverse MDCT of one sub-band's 18 lines, windowed by window (one of
        Constants::imdctWindows) and overlap-added: writes 18 time samples to out[0],
        out[32], ..., out[544] and leaves the second half in overlap. */
    static void dct36(float const* lines, float* overlap, float const* window, float* out);

    /** The same for the three 12-point transforms of a short block, whose lines are
        window-interleaved; the windows sit at 6, 12 and 18 of the 36 points. */
    static void dct12(float const* lines, float* overlap, float const* window, float* out);
};

} // namespace MP3Decoder
