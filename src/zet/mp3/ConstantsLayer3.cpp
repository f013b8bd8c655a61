/*
 * Builds the Layer III tables of the global Constants: gains and 4/3 powers, pre-signed pair and
 * count1 lines, alias butterflies and intensity-stereo factors. Four private builders then add the
 * Huffman trees with their lookup tables, the IMDCT windows, the per-rate band maps and the packed
 * scale-factor lengths. writeTree flattens each code list into huffmanTrees. shortcut walks the
 * first eight bits of every pattern through that tree, and the pair and count1 step tables are
 * derived from those shortcuts, so each tree is written before its lookups are built. The IMDCT
 * windows fold in the output factors and signs that DCT.cpp's transforms leave out.
 */
#include "zet/mp3/Constants.h"

#include "zet/mp3/HuffmanCodes.h"
#include "zet/mp3/Layer3Tables.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace MP3Decoder
{
namespace
{
double constexpr pi = std::numbers::pi;

/** Writes the tree of the code words that start with prefix (depth bits long) to out;
    returns the entries written. The codes form a complete prefix code, so every branch
    ends in a leaf; a branch deeper than any code word ends in the leaf 0. */
int writeTree(HuffmanCodes const& codes, unsigned int prefix, int depth, short* out)
{
    // Finds a code word of exactly this length and value by linear scan. Its leaf holds row * 16 +
    // column of the code's position, so x and y come out as the high and low nibble; with rowSize
    // 4, index 6 gives 1 * 16 + 2 = 18.
    for (int i = 0; i < codes.count; ++i)
    {
        if (codes.lengths[i] == depth && codes.codes[i] == prefix)
        {
            out[0] = static_cast<short>((i / codes.rowSize) * 16 + i % codes.rowSize);
            return 1;
        }
    }
    // Stops the recursion at 19 bits, where no code word is left, with a leaf 0.
    int constexpr longestCode = 19;
    if (depth >= longestCode)
    {
        out[0] = 0;
        return 1;
    }
    // The node entry comes first, then the whole 0-subtree, then the 1-subtree; the node stores
    // minus the 0-subtree's size. Codes 0 and 1 alone give {-1, leaf, leaf} and a return of 3.
    int const zeroBranch = writeTree(codes, prefix << 1, depth + 1, out + 1);
    out[0] = static_cast<short>(-zeroBranch);
    int const oneBranch = writeTree(codes, (prefix << 1) | 1, depth + 1, out + 1 + zeroBranch);
    return 1 + zeroBranch + oneBranch;
}

/** Follows the bits of pattern, most significant first, through the tree. */
HuffmanShortcut shortcut(short const* tree, unsigned int pattern)
{
    // A leaf reached after d bits gives {leaf, d}, so a code shorter than eight bits consumes only
    // its own length.
    short const* node = tree;
    for (int depth = 0; depth < HuffmanShortcutBits; ++depth)
    {
        if (*node >= 0)
            return {*node, static_cast<unsigned char>(depth)};
        // A 1 bit jumps over the 0-subtree by the node's stored size; a 0 bit goes to the next
        // entry.
        int const skip = ((pattern >> (HuffmanShortcutBits - 1 - depth)) & 1) != 0 ? -*node : 0;
        node += 1 + skip;
    }
    if (*node >= 0)
        return {*node, HuffmanShortcutBits};
    // Still at a node after eight bits: tree - node is negative, which tells it apart from a leaf,
    // and the decoder resumes at tree - target; a node 40 entries in gives -40.
    return {static_cast<short>(tree - node), HuffmanShortcutBits};
}

/** The windows of the standard for block types 0, 1 and 3 (36 points) and 2 (12 points). */
double window(int blockType, int n)
{
    // Block type 1 rises as the long window, holds 1, falls as the short window's second half and
    // ends in six zeros; type 3 mirrors that.
    auto const longWindow = [](int i) { return std::sin(pi / 36 * (i + 0.5)); };
    auto const shortWindow = [](int i) { return std::sin(pi / 12 * (i + 0.5)); };
    switch (blockType)
    {
    case 1:
        return n < 18 ? longWindow(n) : n < 24 ? 1.0 : n < 30 ? shortWindow(n - 18) : 0.0;
    case 2:
        return shortWindow(n);
    case 3:
        return n < 6 ? 0.0 : n < 12 ? shortWindow(n - 6) : n < 18 ? 1.0 : longWindow(n);
    default:
        return longWindow(n);
    }
}
} // namespace

void Constants::initLayer3Tables()
{
    // Position 46 gives gain 1 and each 4 steps halve it: position 50 gives 0.5, position 0 gives
    // 2^11.5.
    for (int i = 0; i < GainPositions; ++i)
        gainPow2[i] = static_cast<float>(std::pow(2.0, (46.0 - i) / 4.0));
    // 8207 entries cover magnitudes up to 15 + 8191, the largest 13-bit linbits value; 8^(4/3) is
    // 16.
    for (int i = 0; i < 8207; ++i)
        powFourThirds[i] = static_cast<float>(std::pow(static_cast<double>(i), 4.0 / 3.0));
    // pair is x << 4 | y, the same packing writeTree gives its leaves.
    for (int pair = 0; pair < 256; ++pair)
    {
        int const magnitudes[2] = {pair >> 4, pair & 15};
        int const numSigns = (magnitudes[0] != 0) + (magnitudes[1] != 0);
        for (int signs = 0; signs < 1 << numSigns; ++signs)
        {
            int signBit = numSigns;
            for (int k = 0; k < 2; ++k)
            {
                float const power = powFourThirds[magnitudes[k]];
                // The && keeps --signBit from running for a zero line, so sign bits go only to
                // nonzero lines, the first line taking the highest: pair 0x23 with signs 2 (binary
                // 10) gives -2^(4/3) and +3^(4/3).
                pairLines[pair][signs][k] = magnitudes[k] != 0 && ((signs >> --signBit) & 1) != 0 ? -power : power;
            }
        }
    }
    // Bit 8 >> k of value marks line k as nonzero; lines whose bit is clear are never written and
    // keep zero. Value 1010 with signs 01 gives lines +1, 0, -1, 0.
    for (int value = 0; value < 16; ++value)
    {
        int const numSigns = std::popcount(static_cast<unsigned int>(value));
        for (int signs = 0; signs < 1 << numSigns; ++signs)
        {
            int signBit = numSigns;
            for (int k = 0; k < 4; ++k)
                if ((value & (8 >> k)) != 0)
                    count1Lines[value][signs][k] = (signs >> --signBit) & 1 ? -1.0f : 1.0f;
        }
    }
    // cs = 1 / sqrt(1 + c^2) and ca = c / sqrt(1 + c^2), so cs^2 + ca^2 = 1 for every Ci.
    for (int i = 0; i < 8; ++i)
    {
        double const c = Layer3Tables::Ci[i];
        aliasCs[i] = static_cast<float>(1.0 / std::sqrt(1.0 + c * c));
        aliasCa[i] = static_cast<float>(c / std::sqrt(1.0 + c * c));
    }

    for (int ms = 0; ms < 2; ++ms)
    {
        // The mid/side rows are the plain factors times sqrt 2.
        double const gain = ms ? std::numbers::sqrt2 : 1.0;
        for (int position = 0; position < 7; ++position)
        {
            // tan(6 pi / 12) is infinite: all of the signal goes left.
            double const t = std::tan(position * pi / 12);
            bool const allLeft = position == 6;
            // Left is t / (1 + t), right 1 / (1 + t): position 0 sends everything right, position
            // 3 (t = 1) splits 0.5 and 0.5.
            intensity1[ms][position][0] = static_cast<float>(gain * (allLeft ? 1.0 : t / (1 + t)));
            intensity1[ms][position][1] = static_cast<float>(gain * (allLeft ? 0.0 : 1 / (1 + t)));
        }
        for (int scale = 0; scale < 2; ++scale)
        {
            // Scale 0 steps by 2^-0.25, scale 1 by 2^-0.5. Odd positions attenuate left by
            // base^((p + 1) / 2), even ones right by base^(p / 2); scale 1, position 3 gives left
            // 0.5, right 1.
            double const base = std::pow(2.0, scale ? -0.5 : -0.25);
            for (int position = 0; position < 32; ++position)
            {
                double left = 1.0;
                double right = 1.0;
                if (position % 2 == 1)
                    left = std::pow(base, (position + 1) / 2);
                else
                    right = std::pow(base, position / 2);
                intensity2[ms][scale][position][0] = static_cast<float>(gain * left);
                intensity2[ms][scale][position][1] = static_cast<float>(gain * right);
            }
        }
    }

    initHuffmanTrees();
    initImdctTables();
    initBandMaps();
    initScaleLengths();
}

void Constants::initHuffmanTrees()
{
    // out advances through huffmanTrees as each tree is written, and tree counts the calls, giving
    // each table its own shortcut and pair-step rows. Big-value tables take the first rows, count1
    // tables the next two.
    short* out = huffmanTrees;
    int tree = 0;
    auto const add = [&](HuffmanCodes const& codes, bool withLinbits) {
        PairStep* const steps = pairSteps[tree];
        HuffmanTable table{0, out, huffmanShortcuts[tree], steps};
        ++tree;
        if (codes.count == 0)
            *out++ = 0; // an empty table decodes every pair as (0, 0) without reading
        else
            out += writeTree(codes, 0, 0, out);
        // The table exposes its shortcuts as const, but they point into huffmanShortcuts, which is
        // filled here.
        auto* const shortcuts = const_cast<HuffmanShortcut*>(table.shortcuts);
        for (unsigned int pattern = 0; pattern < 1u << HuffmanShortcutBits; ++pattern)
            shortcuts[pattern] = shortcut(table.tree, pattern);
        static_assert(PairStepBits >= HuffmanShortcutBits);
        for (unsigned int pattern = 0; pattern < 1u << PairStepBits; ++pattern)
        {
            // The code is matched on the top eight of the ten bits; its sign bits, one per nonzero
            // value, follow it.
            HuffmanShortcut const code = shortcuts[pattern >> (PairStepBits - HuffmanShortcutBits)];
            int const x = code.target >> 4;
            int const y = code.target & 15;
            int const numSigns = (x != 0) + (y != 0);
            // Every pattern starts as -1, the mark for the step-by-step path.
            steps[pattern] = {-1, 0};
            // Longer codes, and escapes to linbits, are decoded step by step.
            if (code.target < 0 || (withLinbits && (x == 15 || y == 15)) || code.length + numSigns > PairStepBits)
                continue;
            // The signs are the numSigns bits just after the code: length 3 with two signs takes
            // (pattern >> 5) & 3. lines is 4 target + signs, at most 1023, an index into pairLines
            // read as one flat [256][4] array.
            unsigned int const signs = (pattern >> (PairStepBits - code.length - numSigns)) & ((1u << numSigns) - 1);
            steps[pattern] = {static_cast<short>(4 * code.target + static_cast<int>(signs)),
                              static_cast<unsigned char>(code.length + numSigns)};
        }
        return table;
    };

    HuffmanTable bigValueTables[HuffmanCodes::NumBigValueTables];
    for (int t = 0; t < HuffmanCodes::NumBigValueTables; ++t)
        bigValueTables[t] = add(HuffmanCodes::bigValueCodes[t], t >= 16);
    for (int t = 0; t < 2; ++t)
        huffmanTables2[t] = add(HuffmanCodes::count1Codes[t], false);
    // Count1 codes are at most 6 bits long, so a shortcut always reaches their leaf, and
    // with their signs they take at most 10 bits.
    static_assert(HuffmanShortcutBits >= 6 && HuffmanShortcutBits <= Count1StepBits);
    for (int t = 0; t < 2; ++t)
        for (unsigned int pattern = 0; pattern < 1u << Count1StepBits; ++pattern)
        {
            // 16 value + signs is at most 255 and indexes count1Lines read flat; a 6-bit code with
            // 4 signs uses all 10 bits.
            HuffmanShortcut const code = huffmanTables2[t].shortcuts[pattern >> (Count1StepBits - HuffmanShortcutBits)];
            int const numSigns = std::popcount(static_cast<unsigned int>(code.target));
            unsigned int const signs = (pattern >> (Count1StepBits - code.length - numSigns)) & ((1u << numSigns) - 1);
            count1Steps[t][pattern] = {static_cast<unsigned char>(16 * code.target + signs),
                                       static_cast<unsigned char>(code.length + numSigns)};
        }

    // table_select 16 to 23 share the tree at index 16, and 24 to 31 the one at 17; the copies
    // differ only in linbits.
    int constexpr linbits16[8] = {1, 2, 3, 4, 6, 8, 10, 13};
    int constexpr linbits24[8] = {4, 5, 6, 7, 8, 9, 11, 13};
    for (int t = 0; t < 16; ++t)
        huffmanTables1[t] = bigValueTables[t];
    for (int t = 0; t < 8; ++t)
    {
        huffmanTables1[16 + t] = bigValueTables[16];
        huffmanTables1[16 + t].linbits = linbits16[t];
        huffmanTables1[24 + t] = bigValueTables[17];
        huffmanTables1[24 + t].linbits = linbits24[t];
    }
}

void Constants::initImdctTables()
{
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < 9; ++i)
            cos18[m][i] = static_cast<float>(std::cos(pi * i * (2 * m + 1) / 18));
    for (int m = 0; m < 9; ++m)
        oddScale36[m] = static_cast<float>(1.0 / (2.0 * std::cos(pi * (2 * m + 1) / 36)));
    for (int m = 0; m < 6; ++m)
        for (int k = 0; k < 6; ++k)
            cos24[m][k] = static_cast<float>(std::cos(pi * (2 * m + 1) * (2 * k + 1) / 24));
    for (int m = 0; m < 5; ++m)
        for (int i = 0; i < 9; ++i)
            cos18Lanes[m][i] = Float4{} + cos18[m][i];
    for (int m = 0; m < 9; ++m)
        oddScale36Lanes[m] = Float4{} + oddScale36[m];
    for (int m = 0; m < 6; ++m)
        for (int k = 0; k < 6; ++k)
            cos24Lanes[m][k] = Float4{} + cos24[m][k];

    // The 36-point IMDCT output n is +-t[m] of an 18-point DCT-IV t, which dct36 leaves
    // as 2 cos(pi (2m + 1) / 72) t[m]; the 12-point one is +-t[m] of a 6-point DCT-IV.
    for (int type = 0; type < 4; ++type)
    {
        // Short blocks use 12 points; the rest of their 36 are zeroed below.
        int const points = type == 2 ? 12 : 36;
        for (int n = 0; n < points; ++n)
        {
            double value = window(type, n);
            if (type == 2)
            {
                // The 6-point outputs enter positive for n < 3 and negated after, matching the
                // order imdct12 adds them in.
                if (n >= 3)
                    value = -value;
            }
            else
            {
                // Maps output n to its DCT-IV index m: n 0..8 use m 9..17, 9..26 run back from 17
                // to 0, and 27..35 use 0..8. For n = 0 the window is divided by 2 cos(19 pi / 72).
                int const m = n < 9 ? n + 9 : n < 27 ? 26 - n : n - 27;
                value /= 2.0 * std::cos(pi * (2 * m + 1) / 72);
                if (n >= 9)
                    value = -value;
            }
            imdctWindows[0][type][n] = static_cast<float>(value);
            imdctWindows[1][type][n] = static_cast<float>(n % 2 == 1 ? -value : value);
        }
        for (int n = points; n < 36; ++n)
            imdctWindows[0][type][n] = imdctWindows[1][type][n] = 0.0f;
        for (int n = 0; n < 36; ++n)
        {
            float const even = imdctWindows[0][type][n];
            float const odd = imdctWindows[1][type][n];
            imdctLaneWindows[type][n] = Float4{even, odd, even, odd};
            imdctWideLaneWindows[type][n] = Float8{even, odd, even, odd, even, odd, even, odd};
        }
    }
}

void Constants::initBandMaps()
{
    for (int rate = 0; rate < 9; ++rate)
    {
        BandInfo const& bands = Layer3Tables::bandInfo[rate];
        BandMap& map = bandMaps[rate];
        for (int band = 0; band < 22; ++band)
            for (int line = bands.longBoundaries[band]; line < bands.longBoundaries[band + 1]; ++line)
                map.longBand[line] = static_cast<unsigned char>(band);
        int coded = 0;
        for (int band = 0; band < 13; ++band)
        {
            for (int window = 0; window < 3; ++window)
            {
                for (int j = 0; j < bands.shortWidths[band]; ++j, ++coded)
                {
                    map.shortDestination[coded] = static_cast<unsigned short>(3 * (bands.shortBoundaries[band] + j) + window);
                    map.shortSlot[coded] = static_cast<unsigned char>(3 * band + window);
                }
            }
        }
        // Mixed blocks code long bands up to where short band 3 starts.
        map.mixedLongLines = 3 * bands.shortBoundaries[3];
        // mixedLongBands ends as the index of the first long boundary at or past mixedLongLines,
        // so the loop relies on such a boundary existing.
        map.mixedLongBands = 0;
        while (bands.longBoundaries[map.mixedLongBands] < map.mixedLongLines)
            ++map.mixedLongBands;
    }
}

void Constants::initScaleLengths()
{
    // Packs four 3-bit lengths, the 3-bit row and preflag into 16 bits.
    auto const pack = [](int s1, int s2, int s3, int s4, int row, int preflag) {
        return static_cast<unsigned short>(s1 | s2 << 3 | s3 << 6 | s4 << 9 | row << 12 | preflag << 15);
    };
    for (int c = 0; c < 512; ++c)
    {
        // c = 100: c >> 4 is 6, so s1 = 1 and s2 = 1; c % 16 is 4, so s3 = 1 and s4 = 0, row 0. c
        // = 505 gives 1 and 2, row 2 with preflag.
        if (c < 400)
            scaleLengths2[c] = pack((c >> 4) / 5, (c >> 4) % 5, (c % 16) >> 2, c % 4, 0, 0);
        else if (c < 500)
            scaleLengths2[c] = pack(((c - 400) >> 2) / 5, ((c - 400) >> 2) % 5, (c - 400) % 4, 0, 1, 0);
        else
            scaleLengths2[c] = pack((c - 500) / 3, (c - 500) % 3, 0, 0, 2, 1);
    }
    for (int c = 0; c < 256; ++c)
    {
        // c = 200 falls in row 4: 200 - 180 = 20 gives 1, 1 and 0. c = 250 gives 2 and 0 in row 5.
        if (c < 180)
            intensityScaleLengths2[c] = pack(c / 36, (c % 36) / 6, (c % 36) % 6, 0, 3, 0);
        else if (c < 244)
            intensityScaleLengths2[c] = pack(((c - 180) % 64) >> 4, ((c - 180) % 16) >> 2, (c - 180) % 4, 0, 4, 0);
        else
            intensityScaleLengths2[c] = pack((c - 244) / 3, (c - 244) % 3, 0, 0, 5, 0);
    }
}

} // namespace MP3Decoder
