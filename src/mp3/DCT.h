#pragma once

namespace MP3Decoder
{

struct DCT
{
    /** The 32-point type-II cosine transform X[m] = sum x[n] cos((2n + 1) m pi / 64) of the
        sub-band samples, unscaled. Writes X[16] down to X[0] to out0[0], out0[16], ...,
        out0[256] and X[16] up to X[31] to out1[0], out1[16], ..., out1[240]. */
    static void dct64(float* out0, float* out1, float const* subbandValues);
};

} // namespace MP3Decoder
