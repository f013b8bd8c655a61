#pragma once

#include "zet/mp3/Float4.h"

namespace MP3Decoder
{

/** Bits that a Huffman decoder looks up at once. */
int constexpr HuffmanShortcutBits = 8;

/** Where the next HuffmanShortcutBits bits lead in a Huffman tree: to the leaf target (0 or
    more) after length bits, or (for longer codes) to the node at tree - target after all. */
struct HuffmanShortcut
{
    short target;
    unsigned char length;
};

/** Bits that a big-values pair is looked up by, its code and signs at once. */
int constexpr PairStepBits = 10;

/** A big-values pair whose code and signs the next PairStepBits bits hold, and that needs no
    linbits: the bits they take, and 4 pair + signs, which index the pair's signed values;
    lines is -1 for any other pair. */
struct PairStep
{
    short lines;
    unsigned char length;
};

/** A Huffman table of Layer III: its tree and the bits that extend a magnitude of 15. */
struct HuffmanTable
{
    int linbits;
    /** Flattened tree: a negative entry is a node whose 1-branch starts that many entries
        after the 0-branch, which follows it; an entry of 0 or more is a leaf. */
    short const* tree;
    /** The tree's first levels, by the next HuffmanShortcutBits bits. */
    HuffmanShortcut const* shortcuts;
    /** Big-values tables only: pairs by the next PairStepBits bits. */
    PairStep const* pairSteps;
};

/** Where each line of a granule, in the order the bitstream codes it, goes and which gain
    it takes, for one sampling rate. */
struct BandMap
{
    /** Short blocks: position in the hybrid stage's order (windows interleaved per line). */
    unsigned short shortDestination[576];
    /** Short blocks: gain slot 3 * band + window. */
    unsigned char shortSlot[576];
    /** Long blocks: scale-factor band. */
    unsigned char longBand[576];
    /** Mixed blocks: the long part's lines and bands. */
    int mixedLongLines;
    int mixedLongBands;
};

/** The decoding tables shared by every stream: built once before main, read-only after. */
struct Constants
{
    Constants();

    float cos64[16];
    float cos32[8];
    float cos16[4];
    float cos8[2];
    float cos4[1];
    /** The cosine tables in the order the transform's stages use them, every entry in all
        four lanes, for the transform of four slots. */
    Float4 const* cosLaneTables[5];

    /** The synthesis window, negated, by [column][output row]: the coefficients of one
        buffer column for all output rows lie side by side, so that the rows of a slot
        are computed together. Column e of row r is coefficient 32 r + e of the
        phase-interleaved window, which holds each coefficient twice, 16 apart. */
    float synthesisWindow[33][17];

    /** Requantisation factor times scale factor, by [factor row][scale index]. */
    float muls[27][64];

    /** Coefficients D[0] to D[256] of the standard's synthesis window, as printed. */
    static double const decodeWindow[257];
    /** D[n] of the whole 512-coefficient window. */
    static double windowCoefficient(int n);

    /** The three muls rows of the samples of a grouped code. */
    unsigned char const* getGroupTable(short levels, int code) const;

    /** 2^((46 - i) / 4): the gain of a line at position i (Layer III). Large enough for
        every position that side information and scale factors can reach. */
    static int constexpr GainPositions = 456;
    float gainPow2[GainPositions];
    /** i^(4/3), up to 15 plus the largest linbits value. */
    float powFourThirds[8207];
    float aliasCs[8];
    float aliasCa[8];
    /** The four lines of a count1 quadruple, each -1, 0 or 1, by [its value vwxy][the sign
        bits of its nonzero lines, the first one the most significant]. */
    Float4 count1Lines[16][16];
    /** A count1 quadruple's code and sign bits read at once, by [table][the next
        Count1StepBits bits]: the bits they take, and 16 value + signs, where value and
        signs index count1Lines. */
    struct Count1Step
    {
        unsigned char lines;
        unsigned char length;
    };
    static int constexpr Count1StepBits = 10;
    Count1Step count1Steps[2][1 << Count1StepBits];
    /** The two lines of a big-values pair xy that needs no linbits, each its magnitude to
        the power 4/3 with its sign, by [xy][the sign bits of its nonzero lines, the first
        one the most significant]. */
    float pairLines[256][4][2];

    /** IMDCT windows with the transform's output factors folded in, by [odd sub-band]
        [block type][point]; block type 2 uses the first 12 points. Odd sub-bands have
        their odd points negated, which inverts their frequencies. */
    float imdctWindows[2][4][36];
    /** The same for four adjacent sub-bands from an even one, a sub-band a lane, by
        [block type][point]. */
    Float4 imdctLaneWindows[4][36];
    /** The same for eight adjacent sub-bands. */
    Float8 imdctWideLaneWindows[4][36];
    /** cos(pi i (2m + 1) / 18) of the 9-point transforms, by [m][i], m = 0..4. */
    float cos18[5][9];
    /** 1 / (2 cos(pi (2m + 1) / 36)): scales the odd half of the 18-point transform. */
    float oddScale36[9];
    /** cos(pi (2m + 1)(2k + 1) / 24) of the 6-point transform, by [m][k]. */
    float cos24[6][6];
    /** The three tables above, every entry in all four lanes. */
    Float4 cos18Lanes[5][9];
    Float4 oddScale36Lanes[9];
    Float4 cos24Lanes[6][6];

    /** Intensity stereo (left, right) factors by [mid/side][position], MPEG-1. */
    float intensity1[2][7][2];
    /** Intensity stereo (left, right) factors by [mid/side][intensity scale][position],
        lower sampling frequencies. */
    float intensity2[2][2][32][2];

    BandMap bandMaps[9];

    /** Lower sampling frequencies: for each scalefac_compress, four 3-bit slen values
        (bits 0-11), the partition table row (bits 12-14) and preflag (bit 15); for normal
        granules and for the right channel under intensity stereo. */
    unsigned short scaleLengths2[512];
    unsigned short intensityScaleLengths2[256];

    /** Trees by table_select: linbits and tree of each big-value table. */
    HuffmanTable huffmanTables1[32];
    /** Count1 tables A and B. */
    HuffmanTable huffmanTables2[2];

    void initDecodeTables();
    void initLayer2Tables();
    void initLayer3Tables();

private:
    void initHuffmanTrees();
    void initImdctTables();
    void initBandMaps();
    void initScaleLengths();

    Float4 cosLanes[31];

    // Room for every flattened tree: a tree of n leaves takes 2n - 1 entries.
    static int constexpr TreeStorage = 2816;
    short huffmanTrees[TreeStorage];
    static int constexpr NumTrees = 20;
    HuffmanShortcut huffmanShortcuts[NumTrees][1 << HuffmanShortcutBits];
    PairStep pairSteps[NumTrees][1 << PairStepBits];

    unsigned char group3[27][3];
    unsigned char group5[125][3];
    unsigned char group9[729][3];
};

extern Constants const constants;

} // namespace MP3Decoder
