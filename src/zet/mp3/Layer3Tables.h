#pragma once

namespace MP3Decoder
{

/** Scale-factor bands of one sampling rate: boundaries and widths in lines, for long
    blocks (22 bands) and for the windows of short blocks (13 bands). */
struct BandInfo
{
    short longBoundaries[23];
    short longWidths[22];
    short shortBoundaries[14];
    short shortWidths[13];
};

/** The standard's Layer III tables. */
struct Layer3Tables
{
    /** By sampling-rate index, as MP3Frame::frequencies. */
    static BandInfo const bandInfo[9];
    /** slen1 and slen2 by scalefac_compress (MPEG-1). */
    static unsigned char const lengths[2][16];
    /** Scale factors per partition (MPEG-2), by [long, short, mixed][partition table][partition]. */
    static unsigned char const scaleTable[3][6][4];
    /** Pre-emphasis per long band, and the table used without it. */
    static unsigned char const pretab1[22];
    static unsigned char const pretab2[22];
    /** Alias-reduction coefficients. */
    static double const Ci[8];
};

} // namespace MP3Decoder
