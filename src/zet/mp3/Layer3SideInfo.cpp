#include "zet/mp3/Layer3SideInfo.h"

#include "zet/mp3/Constants.h"
#include "zet/mp3/Float4.h"
#include "zet/mp3/Layer3Tables.h"

#include <algorithm>

namespace MP3Decoder
{

void Layer3SideInfo::Info::doIStereo(float (*lines)[32][18], int const* scaleFactors, int const* illegalPositions,
                                     int sampleRateIndex, bool msStereo, int lsf, int intensityScale) const
{
    float* const left = lines[0][0];
    float* const right = lines[1][0];
    BandInfo const& bands = Layer3Tables::bandInfo[sampleRateIndex];
    int const ms = msStereo ? 1 : 0;

    // Spreads the left lines of one band over both channels by the band's position.
    // The last band has no scale factor of its own. It takes the position of the band
    // below; at lower sampling frequencies only when that band is intensity-coded too,
    // otherwise position 0.
    auto const processBand = [&](int slot, int firstLine, int numLines, int stride, bool zeroPosition) {
        int const position = zeroPosition ? 0 : scaleFactors[slot];
        if (position >= illegalPositions[slot])
            return;
        float const* factors =
            lsf ? constants.intensity2[ms][intensityScale][position] : constants.intensity1[ms][position];
        for (int i = 0, line = firstLine; i < numLines; ++i, line += stride)
        {
            float const value = left[line];
            left[line] = value * factors[0];
            right[line] = value * factors[1];
        }
    };

    if (isShort())
    {
        for (int window = 0; window < 3; ++window)
        {
            // Short lines sit window-interleaved: frequency f of window w is at 3 f + w.
            for (int band = maxBand[window]; band < 13; ++band)
            {
                int const slot = 3 * std::min(band, 11) + window;
                processBand(slot, 3 * bands.shortBoundaries[band] + window, bands.shortWidths[band], 3,
                            lsf && band == 12 && maxBand[window] == 12);
            }
        }
        if (isMixed() && std::max({maxBand[0], maxBand[1], maxBand[2]}) <= 3)
        {
            int const longBands = constants.bandMaps[sampleRateIndex].mixedLongBands;
            for (int band = maxBandLong; band < longBands; ++band)
                processBand(band, bands.longBoundaries[band], bands.longWidths[band], 1, false);
        }
        return;
    }
    for (int band = maxBandLong; band < 22; ++band)
    {
        int const slot = std::min(band, 20);
        processBand(slot, bands.longBoundaries[band], bands.longWidths[band], 1, lsf && band == 21 && maxBandLong == 21);
    }
}

void Layer3SideInfo::Info::doAntialias(float (*lines)[18])
{
    if (maxSubband == 0 || (isShort() && !isMixed()))
        return;
    // Mixed blocks are long only in their first two sub-bands.
    int const boundaries = isMixed() ? 1 : std::min(maxSubband, 31);
    // Butterflies i = 0..7 pair line 17 - i below a boundary with line i above it, four
    // to a vector: the lines below are taken and put back in reverse.
    auto const reversed = [](Float4 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); };
    Float4 const cs[2] = {load4(constants.aliasCs), load4(constants.aliasCs + 4)};
    Float4 const ca[2] = {load4(constants.aliasCa), load4(constants.aliasCa + 4)};
    for (int sb = 1; sb <= boundaries; ++sb)
    {
        float* const lower = lines[sb - 1];
        float* const upper = lines[sb];
        for (int half = 0; half < 2; ++half)
        {
            Float4 const below = reversed(load4(lower + 14 - 4 * half));
            Float4 const above = load4(upper + 4 * half);
            store4(lower + 14 - 4 * half, reversed(below * cs[half] - above * ca[half]));
            store4(upper + 4 * half, above * cs[half] + below * ca[half]);
        }
    }
    maxSubband = std::max(maxSubband, boundaries + 1);
}

} // namespace MP3Decoder
