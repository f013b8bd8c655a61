#include "mp3/Layer3SideInfo.h"

#include "mp3/Constants.h"
#include "mp3/Layer3Tables.h"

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
    for (int sb = 1; sb <= boundaries; ++sb)
    {
        float* const lower = lines[sb - 1];
        float* const upper = lines[sb];
        for (int i = 0; i < 8; ++i)
        {
            float const below = lower[17 - i];
            float const above = upper[i];
            lower[17 - i] = below * constants.aliasCs[i] - above * constants.aliasCa[i];
            upper[i] = above * constants.aliasCs[i] + below * constants.aliasCa[i];
        }
    }
    maxSubband = std::max(maxSubband, boundaries + 1);
}

} // namespace MP3Decoder
