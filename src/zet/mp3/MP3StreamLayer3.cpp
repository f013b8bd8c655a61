#include "zet/mp3/MP3Stream.h"

#include "zet/mp3/Constants.h"
#include "zet/mp3/DCT.h"
#include "zet/mp3/Float4.h"
#include "zet/mp3/Layer3Tables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace MP3Decoder
{
namespace
{
int constexpr LinesPerGranule = 576;

/** A bit reader for the Huffman data: 64 bits ahead in a register, zeros past the end. */
class HuffmanBitReader
{
public:
    HuffmanBitReader(unsigned char const* start, int bitOffset, unsigned char const* end) noexcept
        : next(start), end(end)
    {
        refill();
        cache <<= bitOffset;
        available -= bitOffset;
    }

    unsigned int bit() noexcept
    {
        if (available == 0)
            refill();
        unsigned int const value = static_cast<unsigned int>(cache >> 63);
        cache <<= 1;
        --available;
        ++used;
        return value;
    }

    /** The sign bit of a value: read only when the value is not zero, and without a
        branch, since whether it is zero is too random to predict. */
    unsigned int sign(bool present) noexcept
    {
        need(1);
        return takeSign(present);
    }

    /** Makes sure that n bits, at most 56, can be taken without another refill. */
    void need(int n) noexcept
    {
        if (available < n)
            refill();
    }

    /** The next n bits, n from 0 to 32, of those made sure of. */
    unsigned int take(int n) noexcept
    {
        unsigned int const value = peek(n);
        skip(n);
        return value;
    }

    /** The next n bits, n from 0 to 32, of those made sure of, left to be read. */
    unsigned int peek(int n) const noexcept { return static_cast<unsigned int>((cache >> 1) >> (63 - n)); }

    /** Passes over n bits of those made sure of. */
    void skip(int n) noexcept
    {
        cache <<= n;
        available -= n;
        used += n;
    }

    /** A sign bit, of those made sure of, taken only when the value is not zero, and
        without a branch, since whether it is zero is too random to predict. */
    unsigned int takeSign(bool present) noexcept
    {
        unsigned int const value = static_cast<unsigned int>(cache >> 63) & present;
        cache <<= present;
        available -= present;
        used += present;
        return value;
    }

    static int constexpr LongestCode = 19;

    int decode(HuffmanTable const& table) noexcept
    {
        need(LongestCode);
        return decodeTaken(table);
    }

    /** The leaf that the next code word of the table leads to, its bits made sure of: the
        first bits at once through the shortcuts, then branch-free steps, since the bits are too random
        to predict. */
    int decodeTaken(HuffmanTable const& table) noexcept
    {
        HuffmanShortcut const& step = table.shortcuts[cache >> (64 - HuffmanShortcutBits)];
        cache <<= step.length;
        available -= step.length;
        used += step.length;
        if (step.target >= 0)
            return step.target;
        short const* node = table.tree - step.target;
        int value = *node;
        while (value < 0)
        {
            auto const branch = static_cast<int>(cache >> 63);
            cache <<= 1;
            --available;
            ++used;
            node += 1 + (-value & -branch);
            value = *node;
        }
        return value;
    }

    /** Bits read so far. */
    int used = 0;

private:
    void refill() noexcept
    {
        // A whole word at once while eight bytes remain; byte by byte, zeros past the end, after.
        if (end - next >= 8)
        {
            std::uint64_t word;
            std::memcpy(&word, next, sizeof(word));
            if constexpr (std::endian::native == std::endian::little)
                word = __builtin_bswap64(word);
            cache |= word >> available;
            next += (63 - available) >> 3;
            available |= 56;
            return;
        }
        while (available <= 56)
        {
            std::uint64_t const byte = next < end ? *next++ : 0;
            cache |= byte << (56 - available);
            available += 8;
        }
    }

    unsigned char const* next;
    unsigned char const* end;
    std::uint64_t cache = 0;
    int available = 0;
};

float gainAt(int position) noexcept
{
    return constants.gainPow2[std::clamp(position, 0, Constants::GainPositions - 1)];
}

/** The lines of one granule as requantisation fills them: each value goes to its place in the
    hybrid stage's order, scaled by the gain of its band, and the bands and sub-bands that
    receive nonzero values are noted. */
class GranuleLines
{
public:
    GranuleLines(float* lines, int const* scaleFactors, Layer3SideInfo::Info const& info, BandMap const& map,
                 BandInfo const& bands) noexcept
        : out(lines), map(map), bands(bands),
          longLines(info.isShort() ? (info.isMixed() ? map.mixedLongLines : 0) : LinesPerGranule)
    {
        std::fill(out, out + LinesPerGranule, 0.0f);
        int const shift = 1 + info.scalefac_scale;
        unsigned char const* const pretab = info.preflag ? Layer3Tables::pretab1 : Layer3Tables::pretab2;
        if (longLines > 0)
            for (int band = 0; band < 22; ++band)
                longGains[band] = gainAt(info.globalGain + ((scaleFactors[band] + pretab[band]) << shift));
        if (info.isShort())
            for (int slot = 0; slot < 39; ++slot)
                shortGains[slot] = gainAt(info.fullGain[slot % 3] + (scaleFactors[slot] << shift));
        int const firstShortBand = info.isMixed() ? 3 : 0;
        std::fill(maxBand, maxBand + 3, firstShortBand);
    }

    /** Lines from line on, up to end, that one gain serves: the rest of a long band, or none
        where the short lines begin. */
    int longRunEnd(int line, int end) const noexcept
    {
        return line < longLines ? std::min({end, longLines, static_cast<int>(bands.longBoundaries[map.longBand[line] + 1])})
                                : line;
    }

    /** Places a long line of a run with its band's gain. */
    void placeLong(int line, float value, float gain) noexcept { out[line] = value * gain; }
    void placeLongQuadruple(int line, Float4 values) noexcept { store4(out + line, values); }
    float longGainAt(int line) const noexcept { return longGains[map.longBand[line]]; }

    /** value is the signed magnitude to the power 4/3 of the line coded at position line.
        Zeros are placed too (over zeros), so that only the bookkeeping depends on them. */
    void place(int line, float value, bool nonzero) noexcept
    {
        if (line < longLines)
        {
            out[line] = value * longGains[map.longBand[line]];
            return;
        }
        int const destination = map.shortDestination[line];
        int const slot = map.shortSlot[line];
        out[destination] = value * shortGains[slot];
        maxBand[slot % 3] = std::max(maxBand[slot % 3], nonzero ? slot / 3 + 1 : 0);
        lastDestination = std::max(lastDestination, nonzero ? destination : -1);
    }

    /** Sets maxBand, maxBandLong and maxSubband once decodedLines lines are placed. */
    void recordExtent(Layer3SideInfo::Info& info, int decodedLines) const noexcept
    {
        // The last nonzero long line, searched for once rather than tracked line by line.
        int lastLongLine = std::min(decodedLines, longLines) - 1;
        while (lastLongLine >= 0 && out[lastLongLine] == 0.0f)
            --lastLongLine;
        info.maxBandLong = lastLongLine >= 0 ? map.longBand[lastLongLine] + 1 : 0;
        std::copy(maxBand, maxBand + 3, info.maxBand);
        int const last = std::max(lastDestination, lastLongLine);
        info.maxSubband = last >= 0 ? last / 18 + 1 : 0;
    }

private:
    float* const out;
    BandMap const& map;
    BandInfo const& bands;
    int const longLines;
    float longGains[22];
    float shortGains[39];
    int maxBand[3];
    int lastDestination = -1;
};

/** The magnitude with its sign bit; no sign bit follows a zero, whose signBit is 0. */
float withSign(float magnitude, unsigned int signBit) noexcept
{
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) ^ (signBit << 31));
}

/** A pair's code, its linbits and its signs: at most 19 + 2 x (13 + 1) bits, fewer with
    fewer linbits, so that the reader refills less often. */
int longestPair(HuffmanTable const& table) noexcept
{
    return HuffmanBitReader::LongestCode + 2 * (table.linbits + 1);
}

/** The signed power 4/3 of a coded value of a pair, its Huffman magnitude extended by the
    table's linbits, from bits made sure of. */
[[gnu::always_inline]] inline float signedPower(HuffmanBitReader& reader, int linbits, int magnitude,
                                                bool& nonzero) noexcept
{
    if (magnitude == 15)
        magnitude += static_cast<int>(reader.take(linbits));
    nonzero = magnitude != 0;
    return withSign(constants.powFourThirds[magnitude], reader.takeSign(nonzero));
}

/** Big values: pairs, in up to three regions with their own tables, decoded whole whatever
    the budget; long lines a band at a time, with its gain. Returns the number of lines
    decoded. */
int decodeBigValues(HuffmanBitReader& reader, Layer3SideInfo::Info const& info, GranuleLines& granule) noexcept
{
    int const bigLines = 2 * info.big_values;
    int const regionEnds[3] = {std::min(2 * info.region1Start, bigLines),
                               std::clamp(2 * info.region2Start, std::min(2 * info.region1Start, bigLines), bigLines),
                               bigLines};
    int line = 0;
    bool nonzero = false;
    for (int region = 0; region < 3; ++region)
    {
        HuffmanTable const& table = constants.huffmanTables1[info.table_select[region]];
        int const pairBits = longestPair(table);
        while (line < regionEnds[region])
        {
            int const runEnd = granule.longRunEnd(line, regionEnds[region]);
            if (runEnd > line)
            {
                float const gain = granule.longGainAt(line);
                for (; line < runEnd; line += 2)
                {
                    reader.need(pairBits);
                    // Most pairs with their signs in one lookup, which keeps the chain of
                    // dependent steps from one pair to the next short.
                    PairStep const step = table.pairSteps[reader.peek(PairStepBits)];
                    if (step.lines >= 0)
                    {
                        reader.skip(step.length);
                        float const(&values)[2] = constants.pairLines[step.lines >> 2][step.lines & 3];
                        granule.placeLong(line, values[0], gain);
                        granule.placeLong(line + 1, values[1], gain);
                        continue;
                    }
                    int const pair = reader.decodeTaken(table);
                    granule.placeLong(line, signedPower(reader, table.linbits, pair >> 4, nonzero), gain);
                    granule.placeLong(line + 1, signedPower(reader, table.linbits, pair & 15, nonzero), gain);
                }
                continue;
            }
            reader.need(pairBits);
            int const pair = reader.decodeTaken(table);
            for (int const magnitude : {pair >> 4, pair & 15})
            {
                float const value = signedPower(reader, table.linbits, magnitude, nonzero);
                granule.place(line++, value, nonzero);
            }
        }
    }
    return line;
}

/** Count1: quadruples of -1, 0 and 1 from line on while the budget of bits lasts, never past
    it. Returns the line after the last one decoded. */
int decodeCount1(HuffmanBitReader& reader, Layer3SideInfo::Info const& info, int budget, int line,
                 GranuleLines& granule) noexcept
{
    HuffmanTable const& table = constants.huffmanTables2[info.count1table_select];
    int constexpr longestCount1Code = 6;
    int constexpr longestQuadruple = longestCount1Code + 4;
    Constants::Count1Step const* const steps = constants.count1Steps[info.count1table_select];
    static_assert(longestQuadruple == Constants::Count1StepBits);
    // The long band the lines up to runEnd lie in, with its gain.
    int runEnd = line;
    float gain = 0.0f;
    for (int quadruples = (LinesPerGranule - line) / 4; quadruples > 0 && reader.used < budget; --quadruples)
    {
        // Well before the end of the budget, a quadruple and its signs in one go.
        if (budget - reader.used >= longestQuadruple)
        {
            reader.need(longestQuadruple);
            Constants::Count1Step const step = steps[reader.peek(longestQuadruple)];
            reader.skip(step.length);
            Float4 const lines = constants.count1Lines[step.lines >> 4][step.lines & 15];
            if (line + 4 > runEnd)
            {
                runEnd = granule.longRunEnd(line, LinesPerGranule);
                gain = runEnd > line ? granule.longGainAt(line) : 0.0f;
            }
            if (line + 4 <= runEnd)
            {
                granule.placeLongQuadruple(line, lines * gain);
                line += 4;
                continue;
            }
            for (int k = 0; k < 4; ++k, ++line)
                granule.place(line, lines[k], lines[k] != 0.0f);
            continue;
        }
        int value;
        if (budget - reader.used >= longestCount1Code)
        {
            value = reader.decode(table);
        }
        else
        {
            // Near the end of the budget, bit by bit: a code cut off by it counts as zeros.
            short const* node = table.tree;
            while ((value = *node++) < 0 && reader.used < budget)
                if (reader.bit() != 0)
                    node -= value;
            if (value < 0)
                break;
        }
        for (int k = 0; k < 4; ++k, ++line)
        {
            bool const nonzero = (value & (8 >> k)) != 0;
            if (nonzero & (reader.used >= budget))
                break;
            granule.place(line, withSign(nonzero ? 1.0f : 0.0f, reader.sign(nonzero)), nonzero);
        }
    }
    return line;
}
} // namespace

void MP3Stream::readGranuleInfo(Layer3SideInfo::Info& info, bool msStereo, int sampleRateIndex)
{
    BandInfo const& bands = Layer3Tables::bandInfo[sampleRateIndex];
    info.part2_3_length = static_cast<int>(getBits(12));
    info.big_values = std::min(static_cast<int>(getBits(9)), 288);
    // Position 256 - global_gain gives 2^((global_gain - 210) / 4); two more put in the
    // 1/sqrt(2) of mid/side stereo.
    info.globalGain = 256 - static_cast<int>(getBits(8)) + (msStereo ? 2 : 0);
    info.scalefac_compress = static_cast<int>(getBits(frame.lsf ? 9 : 4));
    if (getBits(1) != 0)
    {
        info.block_type = static_cast<int>(getBits(2));
        info.mixed_block_flag = static_cast<int>(getBits(1));
        info.table_select[0] = static_cast<int>(getBits(5));
        info.table_select[1] = static_cast<int>(getBits(5));
        info.table_select[2] = 0;
        for (int& gain : info.fullGain)
            gain = info.globalGain + 8 * static_cast<int>(getBits(3));
        // Region 1 starts after 8 long or 9 short scale-factor windows; there is no region 2.
        info.region1Start = (info.block_type == 2 ? 3 * bands.shortBoundaries[3] : bands.longBoundaries[8]) / 2;
        info.region2Start = LinesPerGranule / 2;
    }
    else
    {
        info.block_type = 0;
        info.mixed_block_flag = 0;
        for (int& table : info.table_select)
            table = static_cast<int>(getBits(5));
        int const region0Count = static_cast<int>(getBits(4));
        int const region1Count = static_cast<int>(getBits(3));
        info.region1Start = bands.longBoundaries[std::min(region0Count + 1, 22)] / 2;
        info.region2Start = bands.longBoundaries[std::min(region0Count + region1Count + 2, 22)] / 2;
        for (int& gain : info.fullGain)
            gain = info.globalGain;
    }
    info.preflag = frame.lsf ? 0 : static_cast<int>(getBits(1));
    info.scalefac_scale = static_cast<int>(getBits(1));
    info.count1table_select = static_cast<int>(getBits(1));
}

void MP3Stream::getLayer3SideInfo1(int numChannels, bool msStereo, int sampleRateIndex)
{
    Layer3SideInfo& sideInfo = layer3SideInfo;
    sideInfo.main_data_begin = static_cast<int>(getBits(9));
    sideInfo.private_bits = static_cast<int>(getBits(numChannels == 1 ? 5 : 3));
    for (int channel = 0; channel < numChannels; ++channel)
    {
        sideInfo.ch[channel][0].scfsi = -1;
        sideInfo.ch[channel][1].scfsi = static_cast<int>(getBits(4));
    }
    for (int granule = 0; granule < 2; ++granule)
        for (int channel = 0; channel < numChannels; ++channel)
            readGranuleInfo(sideInfo.ch[channel][granule], msStereo, sampleRateIndex);
}

void MP3Stream::getLayer3SideInfo2(int numChannels, bool msStereo, int sampleRateIndex)
{
    Layer3SideInfo& sideInfo = layer3SideInfo;
    sideInfo.main_data_begin = static_cast<int>(getBits(8));
    sideInfo.private_bits = static_cast<int>(getBits(numChannels == 1 ? 1 : 2));
    for (int channel = 0; channel < numChannels; ++channel)
    {
        sideInfo.ch[channel][0].scfsi = -1;
        readGranuleInfo(sideInfo.ch[channel][0], msStereo, sampleRateIndex);
    }
}

int MP3Stream::getLayer3ScaleFactors1(int* scaleFactors, Layer3SideInfo::Info const& info)
{
    int const slen1 = Layer3Tables::lengths[0][info.scalefac_compress];
    int const slen2 = Layer3Tables::lengths[1][info.scalefac_compress];
    auto const read = [&](int from, int to, int slen) {
        for (int slot = from; slot < to; ++slot)
            scaleFactors[slot] = static_cast<int>(getBits(slen));
        return (to - from) * slen;
    };

    if (info.isShort())
    {
        int bits = 0;
        if (info.isMixed())
            bits += read(0, 8, slen1) + read(9, 18, slen1);
        else
            bits += read(0, 18, slen1);
        bits += read(18, 36, slen2);
        scaleFactors[36] = scaleFactors[37] = scaleFactors[38] = 0;
        return bits;
    }

    // Four groups of long bands; in granule 1 a group flagged in scfsi keeps granule 0's.
    int constexpr groupEnds[5] = {0, 6, 11, 16, 21};
    int bits = 0;
    for (int group = 0; group < 4; ++group)
    {
        if (info.scfsi >= 0 && (info.scfsi & (8 >> group)) != 0)
            continue;
        bits += read(groupEnds[group], groupEnds[group + 1], group < 2 ? slen1 : slen2);
    }
    scaleFactors[21] = 0;
    return bits;
}

int MP3Stream::getLayer3ScaleFactors2(int* scaleFactors, int* illegalPositions, Layer3SideInfo::Info& info,
                                      bool intensityRight)
{
    unsigned int const packed = intensityRight ? constants.intensityScaleLengths2[info.scalefac_compress >> 1]
                                               : constants.scaleLengths2[info.scalefac_compress];
    info.preflag = static_cast<int>(packed >> 15);
    int const row = static_cast<int>((packed >> 12) & 7);
    int const blockClass = info.isShort() ? (info.isMixed() ? 2 : 1) : 0;
    unsigned char const* const counts = Layer3Tables::scaleTable[blockClass][row];
    // Mixed blocks code their long bands first, then short bands from band 3 (slot 9) on.
    int const longSlots = info.isMixed() ? constants.bandMaps[frame.sampleRateIndex].mixedLongBands : 39;

    std::fill(scaleFactors, scaleFactors + 39, 0);
    int bits = 0;
    int value = 0;
    for (int partition = 0; partition < 4; ++partition)
    {
        int const slen = static_cast<int>((packed >> (3 * partition)) & 7);
        for (int i = 0; i < counts[partition]; ++i, ++value)
        {
            int const slot = value < longSlots ? value : 9 + value - longSlots;
            scaleFactors[slot] = static_cast<int>(getBits(slen));
            illegalPositions[slot] = (1 << slen) - 1;
        }
        bits += counts[partition] * slen;
    }
    return bits;
}

bool MP3Stream::layer3DequantizeSample(float (*lines)[18], int const* scaleFactors, Layer3SideInfo::Info& info,
                                       int sampleRateIndex, int part2Bits)
{
    GranuleLines granule(lines[0], scaleFactors, info, constants.bandMaps[sampleRateIndex],
                         Layer3Tables::bandInfo[sampleRateIndex]);
    HuffmanBitReader reader(readPointer, bitOffset, frameBuffers[activeBuffer] + BufferBytes);
    int const budget = info.part2_3_length - part2Bits;
    int const bigLines = decodeBigValues(reader, info, granule);
    if (reader.used > budget)
        return true;
    int const decodedLines = decodeCount1(reader, info, budget, bigLines, granule);
    granule.recordExtent(info, decodedLines);
    // On to the next granule's data, past bits this one left unused.
    skipBits(std::max(0, budget));
    return false;
}

void MP3Stream::layer3Hybrid(float (*spectrum)[18], float (*timeSlots)[32], int channel,
                             Layer3SideInfo::Info const& info)
{
    float* const overlap = overlapBuffers[channel][0];
    float* const out = timeSlots[0];
    int const limit = info.maxSubband;
    bool const isShort = info.isShort();
    int sb = 0;
    // The flag puts the two lowest sub-bands on the normal window for start and stop blocks
    // as much as for short ones: one sub-band at a time up to the first group of four.
    if (info.mixed_block_flag != 0)
        for (; sb < std::min(4, limit); ++sb)
        {
            float const* const window = constants.imdctWindows[sb & 1][sb < 2 ? 0 : info.block_type];
            if (sb < 2 || !isShort)
                DCT::dct36(spectrum[sb], overlap + sb, window, out + sb);
            else
                DCT::dct12(spectrum[sb], overlap + sb, window, out + sb);
        }
    // A group may reach past maxSubband: its silent lines give what the loop below gives.
    if (wideVectors && !isShort)
        for (; sb + 8 <= (limit + 3) / 4 * 4; sb += 8)
            DCT::dct36x8(spectrum + sb, overlap + sb, constants.imdctWideLaneWindows[info.block_type], out + sb);
    Float4 const* const windows = constants.imdctLaneWindows[info.block_type];
    for (; sb < limit; sb += 4)
    {
        if (isShort)
            DCT::dct12x4(spectrum + sb, overlap + sb, windows, out + sb);
        else
            DCT::dct36x4(spectrum + sb, overlap + sb, windows, out + sb);
    }
    // Silent sub-bands only let the previous granule's tail out.
    for (int slot = 0; slot < 18; ++slot)
    {
        float* const tail = overlapBuffers[channel][slot];
        std::copy(tail + sb, tail + 32, timeSlots[slot] + sb);
        std::fill(tail + sb, tail + 32, 0.0f);
    }
}

bool MP3Stream::takeReservoir()
{
    int const back = layer3SideInfo.main_data_begin;
    // Of the bytes asked for, only those read since the last reset are brought over; they
    // still serve the next frames when this one cannot be decoded.
    int const available = std::clamp(reservoirBytes, 0, back);
    unsigned char* const data = reserveEnd(activeBuffer) + sideInfoBytes;
    // The bytes go over the side information, already parsed, and into the reserve.
    readPointer = data - available;
    bitOffset = 0;
    if (available > 0)
        std::memmove(readPointer, reserveEnd(1 - activeBuffer) + previousFrameBytes - available,
                     static_cast<std::size_t>(available));
    reservoirBytes = std::min(available + mainDataBytes, BufferReserve);
    return available == back;
}

void MP3Stream::writeSilence(float* left, float* right, int& samplesDone, int numSamples) const
{
    std::fill(left + samplesDone, left + samplesDone + numSamples, 0.0f);
    if (frame.numChannels == 2)
        std::fill(right + samplesDone, right + samplesDone + numSamples, 0.0f);
    samplesDone += numSamples;
}

void MP3Stream::decodeLayer3Frame(float* left, float* right, int& samplesDone)
{
    int const granules = frame.lsf ? 1 : 2;
    int const channels = frame.numChannels;
    int const rate = frame.sampleRateIndex;
    bool const msStereo = frame.usesMidSide();
    bool const intensityStereo = frame.usesIntensityStereo();

    // Kept across granules: granule 1 may reuse granule 0's scale factors.
    int scaleFactors[2][39] = {};
    int illegalPositions[39];
    std::fill(illegalPositions, illegalPositions + 39, 7);

    for (int granule = 0; granule < granules; ++granule)
    {
        for (int channel = 0; channel < channels; ++channel)
        {
            Layer3SideInfo::Info& info = layer3SideInfo.ch[channel][granule];
            int const part2Bits = frame.lsf ? getLayer3ScaleFactors2(scaleFactors[channel], illegalPositions, info,
                                                                     channel == 1 && intensityStereo)
                                            : getLayer3ScaleFactors1(scaleFactors[channel], info);
            if (layer3DequantizeSample(hybridInput[channel], scaleFactors[channel], info, rate, part2Bits))
            {
                // Damaged data: the rest of the frame is silence, so later frames keep their place.
                writeSilence(left, right, samplesDone, (granules - granule) * LinesPerGranule);
                return;
            }
        }

        if (channels == 2)
        {
            Layer3SideInfo::Info& leftInfo = layer3SideInfo.ch[0][granule];
            Layer3SideInfo::Info& rightInfo = layer3SideInfo.ch[1][granule];
            int const widest = std::max(leftInfo.maxSubband, rightInfo.maxSubband);
            if (msStereo)
            {
                float* const mid = hybridInput[0][0];
                float* const side = hybridInput[1][0];
                for (int i = 0; i < 18 * widest; ++i)
                {
                    float const m = mid[i];
                    float const s = side[i];
                    mid[i] = m + s;
                    side[i] = m - s;
                }
            }
            if (intensityStereo)
                rightInfo.doIStereo(hybridInput, scaleFactors[1], illegalPositions, rate, msStereo, frame.lsf,
                                    rightInfo.scalefac_compress & 1);
            if (msStereo || intensityStereo)
                leftInfo.maxSubband = rightInfo.maxSubband = widest;
        }

        for (int channel = 0; channel < channels; ++channel)
        {
            Layer3SideInfo::Info& info = layer3SideInfo.ch[channel][granule];
            info.doAntialias(hybridInput[channel]);
            layer3Hybrid(hybridInput[channel], hybridOutput[channel], channel, info);
        }

        synthesiseSlots(hybridOutput[0][0], channels == 2 ? hybridOutput[1][0] : nullptr, 18, left, right,
                        samplesDone);
    }
}

} // namespace MP3Decoder
