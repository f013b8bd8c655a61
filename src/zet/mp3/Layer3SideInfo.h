#pragma once

namespace MP3Decoder
{

/** Side information of one Layer III frame. */
struct Layer3SideInfo
{
    /** One granule of one channel. Names follow the standard's where it has one. */
    struct Info
    {
        /** -1 in granule 0, which has none. */
        int scfsi;
        int part2_3_length;
        /** At most 288. */
        int big_values;
        int scalefac_compress;
        /** 0 without window switching. */
        int block_type;
        int mixed_block_flag;
        int table_select[3];
        /** Per short window: the first scale-factor band above the last nonzero line. */
        int maxBand[3];
        /** The same for long blocks (the long part of mixed blocks). */
        int maxBandLong;
        /** Sub-bands that hold a nonzero line: the others need no transform. */
        int maxSubband;
        /** In line pairs. */
        int region1Start;
        int region2Start;
        int preflag;
        int scalefac_scale;
        int count1table_select;
        /** Gain positions per short window, subblock gains included. */
        int fullGain[3];
        /** Gain position of the granule. */
        int globalGain;

        bool isShort() const noexcept { return block_type == 2; }
        bool isMixed() const noexcept { return block_type == 2 && mixed_block_flag != 0; }

        /** Intensity stereo on this (right) channel's info: lines is [left, right] as
            requantised; positions are the right channel's scale factors, and a band whose
            position reaches its illegal value keeps its lines. */
        void doIStereo(float (*lines)[32][18], int const* scaleFactors, int const* illegalPositions,
                       int sampleRateIndex, bool msStereo, int lsf, int intensityScale) const;

        /** Alias reduction between the sub-bands that carry signal; widens maxSubband to
            the sub-band that receives the top one's alias. */
        void doAntialias(float (*lines)[18]);
    };

    Info ch[2][2];
    int main_data_begin;
    int private_bits;
};

} // namespace MP3Decoder
