#include "mp3/MP3TestStreams.h"

#include "support/MemoryInputStream.h"
#include "zet/mp3/MP3Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

using zet::test::MemoryInputStream;

namespace
{

double constexpr pi = std::numbers::pi;

class BitWriter
{
public:
    void write(unsigned int value, int numBits)
    {
        for (int bit = numBits - 1; bit >= 0; --bit)
            bits.push_back(((value >> bit) & 1) != 0);
    }

    void writeZeros(int numBits) { bits.insert(bits.end(), static_cast<std::size_t>(numBits), false); }

    void write(char const* code)
    {
        for (; *code != '\0'; ++code)
            bits.push_back(*code == '1');
    }

    std::size_t size() const { return bits.size(); }

    void appendTo(std::vector<unsigned char>& bytes) const
    {
        for (std::size_t i = 0; i < bits.size(); i += 8)
        {
            unsigned char byte = 0;
            for (std::size_t j = 0; j < 8; ++j)
                byte = static_cast<unsigned char>(byte << 1 | (i + j < bits.size() && bits[i + j] ? 1 : 0));
            bytes.push_back(byte);
        }
    }

private:
    std::vector<bool> bits;
};

// One granule with mixed_block_flag set, built bit by bit: MPEG-1, mono, 44.1 kHz,
// 128 kbit/s. Its two lowest sub-bands take the normal window; the others the window of
// the block type: three short ones for type 2, the start or stop window for types 1 and 3.
int constexpr globalGain = 210;
int constexpr subblockGain[3] = {0, 1, 2};
// scalefac_compress 5: one bit per scale factor in both groups.
int constexpr scalefacCompress = 5;
// Long bands (8 of them below the switch point for type 2, else 21), then short bands 3-5
// and 6-11, window by window.
int constexpr longScaleFactors[21] = {0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 1};
int constexpr shortScaleFactors[12][3] = {{}, {}, {}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                          {1, 1, 0}, {0, 1, 1}, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}};
int constexpr longBoundaries[22] = {0,  4,  8,  12, 16, 20,  24,  30,  36,  44,  52,
                                    62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418};
int constexpr shortBoundaries[14] = {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192};

/** Values of +-1 by position in the coded order: for block type 2 long lines 0-35 (sub-bands
    0 and 1), then short band by short band, window by window; else long lines throughout.
    Both sides of each sub-band edge carry some, so that alias reduction where there should be
    none would show. */
std::map<int, int> const codedValues = {{2, 1},   {9, -1},  {15, 1},  {17, 1},  {18, -1}, {20, 1},
                                        {25, 1},  {33, 1},  {35, -1}, {36, 1},  {41, -1}, {47, 1},
                                        {50, -1}, {63, 1},  {70, 1},  {85, -1}, {92, 1},  {119, -1},
                                        {130, 1}, {161, 1}, {200, -1}};

std::vector<unsigned char> mixedBlockFrame(int blockType)
{
    int const bigValues = (codedValues.rbegin()->first + 2) / 2;

    BitWriter main;
    for (int band = 0; band < (blockType == 2 ? 8 : 21); ++band)
        main.write(static_cast<unsigned int>(longScaleFactors[band]), 1);
    if (blockType == 2)
        for (int band = 3; band < 12; ++band)
            for (int window = 0; window < 3; ++window)
                main.write(static_cast<unsigned int>(shortScaleFactors[band][window]), 1);
    std::size_t const part2Bits = main.size();
    // Huffman table 1: pairs of magnitudes 0 or 1, each nonzero one followed by its sign.
    char const* const table1[2][2] = {{"1", "001"}, {"01", "000"}};
    for (int line = 0; line < 2 * bigValues; line += 2)
    {
        auto const value = [](int at) {
            auto const found = codedValues.find(at);
            return found == codedValues.end() ? 0 : found->second;
        };
        int const x = value(line);
        int const y = value(line + 1);
        main.write(table1[x != 0][y != 0]);
        for (int v : {x, y})
            if (v != 0)
                main.write(v < 0 ? 1 : 0, 1);
    }
    // The granule ends with its big values: no count1 quadruples.
    auto const part23Length = static_cast<unsigned int>(main.size());
    EXPECT_GT(part23Length, part2Bits);

    BitWriter side;
    side.write(0, 9); // main_data_begin
    side.write(0, 5); // private_bits
    side.write(0, 4); // scfsi
    // Granule 0: window switching, mixed.
    side.write(part23Length, 12);
    side.write(static_cast<unsigned int>(bigValues), 9);
    side.write(globalGain, 8);
    side.write(scalefacCompress, 4);
    side.write(1, 1);
    side.write(static_cast<unsigned int>(blockType), 2);
    side.write(1, 1);
    side.write(1, 5); // table_select[0]
    side.write(1, 5); // table_select[1]
    for (int gain : subblockGain)
        side.write(static_cast<unsigned int>(gain), 3);
    side.write(0, 3); // preflag, scalefac_scale, count1table_select
    // Granule 1: empty long blocks, to let granule 0's overlap out.
    side.writeZeros(59);
    EXPECT_EQ(side.size(), 17u * 8);

    std::vector<unsigned char> frame = mp3test::headerBytes(0xFFFB90C0);
    side.appendTo(frame);
    main.appendTo(frame);
    frame.resize(417, 0);
    return frame;
}

/** The granule's sub-band samples as the standard defines them, in double precision:
    requantisation, reordering, alias reduction between the two long sub-bands only, inverse
    MDCT with the normal window below the switch point and three short windows above it,
    overlap-add over both granules and frequency inversion. [granule][time slot][sub-band] */
std::vector<std::vector<std::vector<double>>> expectedSubbandSamples(int blockType)
{
    // Requantised spectrum: long lines (sub-bands 0 and 1 only for type 2), the rest as three
    // short windows of 192 lines each. The subblock gains apply to short windows only.
    double longLines[576] = {};
    double shortLines[3][192] = {};
    int const longEnd = blockType == 2 ? 36 : 576;
    for (auto const& [coded, value] : codedValues)
    {
        if (coded < longEnd)
        {
            int band = 0;
            while (longBoundaries[band + 1] <= coded)
                ++band;
            longLines[coded] = value * std::pow(2.0, 0.25 * (globalGain - 210)) *
                               std::pow(2.0, -0.5 * longScaleFactors[band]);
            continue;
        }
        int position = 36;
        for (int band = 3; band < 13; ++band)
        {
            int const width = shortBoundaries[band + 1] - shortBoundaries[band];
            if (coded < position + 3 * width)
            {
                int const window = (coded - position) / width;
                int const frequency = shortBoundaries[band] + (coded - position) % width;
                int const sf = band < 12 ? shortScaleFactors[band][window] : 0;
                shortLines[window][frequency] = value *
                                                std::pow(2.0, 0.25 * (globalGain - 210 - 8 * subblockGain[window])) *
                                                std::pow(2.0, -0.5 * sf);
                break;
            }
            position += 3 * width;
        }
    }

    double const c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int edge = 18; edge < longEnd; edge += 18)
        for (int i = 0; i < 8; ++i)
        {
            double const cs = 1.0 / std::sqrt(1.0 + c[i] * c[i]);
            double const ca = c[i] / std::sqrt(1.0 + c[i] * c[i]);
            double const lower = longLines[edge - 1 - i];
            double const upper = longLines[edge + i];
            longLines[edge - 1 - i] = lower * cs - upper * ca;
            longLines[edge + i] = upper * cs + lower * ca;
        }

    // The windows of the long transforms, by block type.
    auto const longWindow = [](int type, int i) {
        if (type == 1)
            return i < 18 ? std::sin(pi / 36 * (i + 0.5)) : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5)) : 0.0;
        if (type == 3)
            return i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : std::sin(pi / 36 * (i + 0.5));
        return std::sin(pi / 36 * (i + 0.5));
    };

    std::vector<std::vector<std::vector<double>>> samples(2, std::vector<std::vector<double>>(18, std::vector<double>(32)));
    for (int sb = 0; sb < 32; ++sb)
    {
        double z[36] = {};
        if (sb < 2 || blockType != 2)
        {
            for (int i = 0; i < 36; ++i)
            {
                double x = 0.0;
                for (int k = 0; k < 18; ++k)
                    x += longLines[18 * sb + k] * std::cos(pi / 72 * (2 * i + 1 + 18) * (2 * k + 1));
                z[i] = x * longWindow(sb < 2 ? 0 : blockType, i);
            }
        }
        else
        {
            for (int window = 0; window < 3; ++window)
                for (int i = 0; i < 12; ++i)
                {
                    double y = 0.0;
                    for (int k = 0; k < 6; ++k)
                        y += shortLines[window][6 * sb + k] * std::cos(pi / 24 * (2 * i + 1 + 6) * (2 * k + 1));
                    z[6 + 6 * window + i] += y * std::sin(pi / 12 * (i + 0.5));
                }
        }
        for (int i = 0; i < 18; ++i)
        {
            double const inversion = (sb % 2 == 1 && i % 2 == 1) ? -1.0 : 1.0;
            samples[0][i][static_cast<std::size_t>(sb)] = inversion * z[i];
            samples[1][i][static_cast<std::size_t>(sb)] = inversion * z[18 + i];
        }
    }
    return samples;
}

class MixedBlockTest : public testing::TestWithParam<int>
{
};

TEST_P(MixedBlockTest, DecodesAsTheStandardDefinesTheNormalWindowBelowTheSwitchPoint)
{
    int const blockType = GetParam();
    mp3test::Decoded const decoded = mp3test::decodeAll(mixedBlockFrame(blockType));
    ASSERT_EQ(decoded.framesDecoded, 1);
    ASSERT_EQ(decoded.left.size(), 1152u);

    // The synthesis filter is tested on its own: here it only turns the expected sub-band
    // samples into output samples.
    MemoryInputStream noSource(std::vector<unsigned char>{});
    MP3Decoder::MP3Stream synthesis(noSource);
    std::vector<float> expected(1152);
    int samplesDone = 0;
    double largest = 0.0;
    for (auto const& granule : expectedSubbandSamples(blockType))
        for (auto const& slot : granule)
        {
            float bandSamples[32];
            for (int sb = 0; sb < 32; ++sb)
            {
                bandSamples[sb] = static_cast<float>(slot[static_cast<std::size_t>(sb)]);
                largest = std::max(largest, std::fabs(slot[static_cast<std::size_t>(sb)]));
            }
            synthesis.synthesise(bandSamples, 0, expected.data(), samplesDone);
        }
    ASSERT_GT(largest, 0.5);

    // Single-precision rounding, well below a 16-bit step (3e-5).
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(decoded.left[i], expected[i], 5e-6) << "sample " << i;
}

// Type 2 is what mixed blocks are for; the conformance stream l3-si_block also sets the flag
// on start and stop blocks (types 1 and 3).
INSTANTIATE_TEST_SUITE_P(BlockTypes, MixedBlockTest, testing::Values(2, 1, 3),
                         [](auto const& info) { return "BlockType" + std::to_string(info.param); });

} // namespace
