#pragma once

namespace MP3Decoder
{

/** One entry of a Layer II allocation table row. Entry 0 of a row holds (nbal, 0), the
    width of the sub-band's allocation code. Entry a >= 1 holds, for allocation code a,
    either (code width, levels) for a grouped code of 3, 5 or 9 levels, or
    (sample width, -(2^(width - 1) - 1)) for samples read one by one. */
struct AllocationPair
{
    short bits;
    short d;
};

/** MPEG-1 table number by [sampleRateIndex][2 - numChannels][bitrateIndex]. */
extern unsigned char const translate[3][2][16];
extern int const limits[5];
/** The four MPEG-1 Layer II allocation tables, then the lower-sampling-frequency one.
    A row has 2^nbal entries and rows follow each other directly. */
extern AllocationPair const* const tables[5];

} // namespace MP3Decoder
