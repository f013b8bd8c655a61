/*
 * Builds the tables for the polyphase synthesis and Layer II requantisation into the one global
 * Constants object, whose constructor runs the three init methods; the Layer III builder is in
 * ConstantsLayer3.cpp. initDecodeTables makes the full 512-point window from the printed half,
 * negated and phase-interleaved into synthesisWindow. It also derives the per-stage cosine factors
 * of the 32-point transform, as scalars and in four lanes. initLayer2Tables scales each
 * requantisation factor by the 64 scale-factor steps and expands every grouped code into the three
 * muls rows of its samples. getGroupTable hands those rows out, with the code clamped into range.
 */
#include "zet/mp3/Constants.h"

#include <cmath>
#include <numbers>

namespace MP3Decoder
{

// Only the first half and the middle coefficient are stored; windowCoefficient derives D[257] to
// D[511] from them, so index 256 is the centre.
double const Constants::decodeWindow[257] = {
    0.000000000,  -0.000015259, -0.000015259, -0.000015259, -0.000015259, -0.000015259, -0.000015259,
    -0.000030518, -0.000030518, -0.000030518, -0.000030518, -0.000045776, -0.000045776, -0.000061035,
    -0.000061035, -0.000076294, -0.000076294, -0.000091553, -0.000106812, -0.000106812, -0.000122070,
    -0.000137329, -0.000152588, -0.000167847, -0.000198364, -0.000213623, -0.000244141, -0.000259399,
    -0.000289917, -0.000320435, -0.000366211, -0.000396729, -0.000442505, -0.000473022, -0.000534058,
    -0.000579834, -0.000625610, -0.000686646, -0.000747681, -0.000808716, -0.000885010, -0.000961304,
    -0.001037598, -0.001113892, -0.001205444, -0.001296997, -0.001388550, -0.001480103, -0.001586914,
    -0.001693726, -0.001785278, -0.001907349, -0.002014160, -0.002120972, -0.002243042, -0.002349854,
    -0.002456665, -0.002578735, -0.002685547, -0.002792358, -0.002899170, -0.002990723, -0.003082275,
    -0.003173828, 0.003250122,  0.003326416,  0.003387451,  0.003433228,  0.003463745,  0.003479004,
    0.003479004,  0.003463745,  0.003417969,  0.003372192,  0.003280640,  0.003173828,  0.003051758,
    0.002883911,  0.002700806,  0.002487183,  0.002227783,  0.001937866,  0.001617432,  0.001266479,
    0.000869751,  0.000442505,  -0.000030518, -0.000549316, -0.001098633, -0.001693726, -0.002334595,
    -0.003005981, -0.003723145, -0.004486084, -0.005294800, -0.006118774, -0.007003784, -0.007919312,
    -0.008865356, -0.009841919, -0.010848999, -0.011886597, -0.012939453, -0.014022827, -0.015121460,
    -0.016235352, -0.017349243, -0.018463135, -0.019577026, -0.020690918, -0.021789551, -0.022857666,
    -0.023910522, -0.024932861, -0.025909424, -0.026840210, -0.027725220, -0.028533936, -0.029281616,
    -0.029937744, -0.030532837, -0.031005859, -0.031387329, -0.031661987, -0.031814575, -0.031845093,
    -0.031738281, -0.031478882, 0.031082153,  0.030517578,  0.029785156,  0.028884888,  0.027801514,
    0.026535034,  0.025085449,  0.023422241,  0.021575928,  0.019531250,  0.017257690,  0.014801025,
    0.012115479,  0.009231567,  0.006134033,  0.002822876,  -0.000686646, -0.004394531, -0.008316040,
    -0.012420654, -0.016708374, -0.021179199, -0.025817871, -0.030609131, -0.035552979, -0.040634155,
    -0.045837402, -0.051132202, -0.056533813, -0.061996460, -0.067520142, -0.073059082, -0.078628540,
    -0.084182739, -0.089706421, -0.095169067, -0.100540161, -0.105819702, -0.110946655, -0.115921021,
    -0.120697021, -0.125259399, -0.129562378, -0.133590698, -0.137298584, -0.140670776, -0.143676758,
    -0.146255493, -0.148422241, -0.150115967, -0.151306152, -0.151962280, -0.152069092, -0.151596069,
    -0.150497437, -0.148773193, -0.146362305, -0.143264771, -0.139450073, -0.134887695, -0.129577637,
    -0.123474121, -0.116577148, -0.108856201, 0.100311279,  0.090927124,  0.080688477,  0.069595337,
    0.057617187,  0.044784546,  0.031082153,  0.016510010,  0.001068115,  -0.015228271, -0.032379150,
    -0.050354004, -0.069168091, -0.088775635, -0.109161377, -0.130310059, -0.152206421, -0.174789429,
    -0.198059082, -0.221984863, -0.246505737, -0.271591187, -0.297210693, -0.323318481, -0.349868774,
    -0.376800537, -0.404083252, -0.431655884, -0.459472656, -0.487472534, -0.515609741, -0.543823242,
    -0.572036743, -0.600219727, -0.628295898, -0.656219482, -0.683914185, -0.711318970, -0.738372803,
    -0.765029907, -0.791213989, -0.816864014, -0.841949463, -0.866363525, -0.890090942, -0.913055420,
    -0.935195923, -0.956481934, -0.976852417, -0.996246338, -1.014617920, -1.031936646, -1.048156738,
    -1.063217163, -1.077117920, -1.089782715, -1.101211548, -1.111373901, -1.120223999, -1.127746582,
    -1.133926392, -1.138763428, -1.142211914, -1.144287109, 1.144989014};

namespace
{
// Row 0 silences, row 1 is -2/3, rows 2-16 scale ungrouped samples of k bits, rows 17-26
// hold the values of the 5- and 9-level grouped codes.
double const multipliers[27] = {
    0.0,           -2.0 / 3.0,    2.0 / 3.0,     2.0 / 7.0,     2.0 / 15.0,    2.0 / 31.0,   2.0 / 63.0,
    2.0 / 127.0,   2.0 / 255.0,   2.0 / 511.0,   2.0 / 1023.0,  2.0 / 2047.0,  2.0 / 4095.0, 2.0 / 8191.0,
    2.0 / 16383.0, 2.0 / 32767.0, 2.0 / 65535.0, -4.0 / 5.0,    -2.0 / 5.0,    2.0 / 5.0,    4.0 / 5.0,
    -8.0 / 9.0,    -4.0 / 9.0,    -2.0 / 9.0,    2.0 / 9.0,     4.0 / 9.0,     8.0 / 9.0};

// The muls row of each digit of a grouped code, for 3, 5 and 9 levels.
unsigned char const base[3][9] = {
    {1, 0, 2}, {17, 18, 0, 19, 20}, {21, 1, 22, 23, 0, 24, 25, 2, 26}};

// Returned for any level count other than 3, 5 or 9. All three digits pick muls row 0, whose
// entries are all zero, so such a group decodes to silence.
unsigned char const dummy[3] = {0, 0, 0};

// Splits each code into three base-Levels digits, least significant first, and stores the muls row
// of each. With Levels 3 and code 5 the digits are 2, 1, 0, giving rows 2, 0, 1, that is samples
// +2/3, 0 and -2/3.
template <int Levels>
void fillGroupTable(unsigned char (&table)[Levels * Levels * Levels][3], unsigned char const* digitRows)
{
    for (int code = 0; code < Levels * Levels * Levels; ++code)
    {
        table[code][0] = digitRows[code % Levels];
        table[code][1] = digitRows[(code / Levels) % Levels];
        table[code][2] = digitRows[code / (Levels * Levels)];
    }
}
} // namespace

// The constructor fills the tables while this static object is initialised; its storage is
// zero-initialised before that, so entries no init writes stay 0.
Constants const constants;

// Meant for n from 0 to 512. For n = 300, 300 % 64 is 44, so the result is -D[212]; for n = 320 it
// is D[192] unchanged.
double Constants::windowCoefficient(int n)
{
    // The printed coefficients alternate in sign every 64, as the standard's modulation
    // does; mirrored about the middle, that alternation makes D[512 - n] = -D[n] except
    // where n is a multiple of 64.
    if (n <= 256)
        return decodeWindow[n];
    return n % 64 == 0 ? decodeWindow[512 - n] : -decodeWindow[512 - n];
}

// Each init writes only its own tables and reads none of the others'.
Constants::Constants()
{
    initDecodeTables();
    initLayer2Tables();
    initLayer3Tables();
}

void Constants::initDecodeTables()
{
    // Stage s serves the step whose half-size is 16 >> s, with factors 0.5 / cos((2i + 1) pi / (4
    // size)); for example, cos4[0] = 0.5 / cos(pi / 4), about 0.7071.
    float* const tables[5] = {cos64, cos32, cos16, cos8, cos4};
    for (int stage = 0; stage < 5; ++stage)
    {
        int const size = 16 >> stage;
        for (int i = 0; i < size; ++i)
            tables[stage][i] = static_cast<float>(0.5 / std::cos((2 * i + 1) * std::numbers::pi / (4 * size)));
    }
    // cosLanes is one run of 16 + 8 + 4 + 2 + 1 = 31 entries. Each cosLaneTables pointer marks
    // where its stage begins, in the order of transform's Stage parameter.
    Float4* lanes = cosLanes;
    for (int stage = 0; stage < 5; ++stage)
    {
        cosLaneTables[stage] = lanes;
        for (int i = 0; i < (16 >> stage); ++i)
            *lanes++ = Float4{} + tables[stage][i];
    }

    // The dot products of the synthesis subtract, so the window is stored negated. Each
    // coefficient goes in twice, 16 apart, and the 16 phases interleave.
    float interleaved[544] = {};
    // position is 32 (n % 32) + n / 32: it steps 32 per coefficient, and after every 32nd the
    // -1023 wraps it to the next column. Only n % 32 up to 16 lands below 528; n = 33 is stored at
    // 33 and 49, row 1, columns 1 and 17.
    int position = 0;
    for (int n = 0; n < 512; ++n)
    {
        if (position < 528)
            interleaved[position] = interleaved[position + 16] = static_cast<float>(-windowCoefficient(n));
        if (n % 32 == 31)
            position -= 1023;
        position += 32;
    }
    // Transposes 17 rows of 32 into columns. Column 32 of row r reads the next row's column 0; for
    // the last row that index is 544, past the array, so it is 0.
    for (int column = 0; column < 33; ++column)
        for (int row = 0; row < 17; ++row)
            synthesisWindow[column][row] = 32 * row + column < 544 ? interleaved[32 * row + column] : 0.0f;
}

void Constants::initLayer2Tables()
{
    // Scale index i multiplies by 2^((3 - i) / 3), so i = 0 gives 2 and i = 3 gives 1; row 2 at i
    // = 3 is 2/3. Index 63 is forced to 0.
    for (int k = 0; k < 27; ++k)
    {
        for (int i = 0; i < 63; ++i)
            muls[k][i] = static_cast<float>(multipliers[k] * std::pow(2.0, (3.0 - i) / 3.0));
        muls[k][63] = 0.0f;
    }
    // Each table has Levels^3 rows, one per code: 27, 125 and 729.
    fillGroupTable<3>(group3, base[0]);
    fillGroupTable<5>(group5, base[1]);
    fillGroupTable<9>(group9, base[2]);
}

// Out-of-range codes are clamped, not rejected: with 5 levels, code 130 reads row 124 and a
// negative code reads row 0.
unsigned char const* Constants::getGroupTable(short levels, int code) const
{
    auto const entry = [code](auto const& table) {
        int const last = static_cast<int>(sizeof(table) / sizeof(table[0])) - 1;
        return table[code < 0 ? 0 : (code > last ? last : code)];
    };
    switch (levels)
    {
    case 3:
        return entry(group3);
    case 5:
        return entry(group5);
    case 9:
        return entry(group9);
    default:
        return dummy;
    }
}

} // namespace MP3Decoder
