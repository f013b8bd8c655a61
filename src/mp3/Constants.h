#pragma once

namespace MP3Decoder
{

/** The decoding tables shared by every stream: built once before main, read-only after. */
struct Constants
{
    Constants();

    float cos64[16];
    float cos32[8];
    float cos16[4];
    float cos8[2];
    float cos4[1];
    /** The cosine tables in the order the transform's stages use them. */
    float const* cosTables[5];

    /** The synthesis window, each coefficient twice and phases interleaved, so that every
        output sample is one contiguous dot product. */
    float decodeWin[544];

    /** Requantisation factor times scale factor, by [factor row][scale index]. */
    float muls[27][64];

    /** Coefficients D[0] to D[256] of the standard's synthesis window, as printed. */
    static double const decodeWindow[257];
    /** D[n] of the whole 512-coefficient window. */
    static double windowCoefficient(int n);

    /** The three muls rows of the samples of a grouped code. */
    unsigned char const* getGroupTable(short levels, int code) const;

    void initDecodeTables();
    void initLayer2Tables();

private:
    unsigned char group3[27][3];
    unsigned char group5[125][3];
    unsigned char group9[729][3];
};

extern Constants const constants;

} // namespace MP3Decoder
