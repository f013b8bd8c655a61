/*
 * Decodes one Layer II frame. decodeLayer2Frame first picks the allocation table. layer2Step1 then
 * reads the allocations, the scale selection info and up to three scale indices per allocated
 * sub-band and channel. Next, for each of 12 groups, layer2Step2 reads three samples per sub-band
 * and channel, and those three slots are synthesised, giving 1152 samples per channel. Both steps
 * walk the allocation table the same way, one block of entries per sub-band.
 */
#include "zet/mp3/MP3Stream.h"

#include "zet/mp3/AllocationTables.h"
#include "zet/mp3/Constants.h"

#include <cstring>

namespace MP3Decoder
{

void MP3Stream::layer2Step1(SideInfoLayer2& sideInfo)
{
    std::memset(&sideInfo, 0, sizeof(sideInfo));
    int const channels = frame.numChannels;
    int const limit = frame.subbandLimit;
    // Only sub-bands below subbandLimit are coded. From the bound on, joint stereo shares one
    // allocation per sub-band.
    int const bound = channels == 2 ? joinedStereoBound(limit) : limit;

    AllocationPair const* row = frame.allocationTable;
    for (int sb = 0; sb < limit; ++sb)
    {
        int const nbal = row->bits;
        if (sb < bound)
            for (int ch = 0; ch < channels; ++ch)
                sideInfo.allocation[sb][ch] = static_cast<unsigned char>(getBits(nbal));
        else
            sideInfo.allocation[sb][0] = sideInfo.allocation[sb][1] = static_cast<unsigned char>(getBits(nbal));
        // Each sub-band owns 2^nbal table entries, one per allocation value, so row[allocation] in
        // layer2Step2 finds that sub-band's entry. With nbal = 4 the walk moves 16 entries on.
        row += 1 << nbal;
    }

    // Two-bit selection info is read only for allocated sub-bands and tells which of the three
    // parts share a scale index.
    unsigned char selection[32][2] = {};
    for (int sb = 0; sb < limit; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            if (sideInfo.allocation[sb][ch] != 0)
                selection[sb][ch] = static_cast<unsigned char>(getBits(2));

    for (int sb = 0; sb < limit; ++sb)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            if (sideInfo.allocation[sb][ch] == 0)
                continue;
            unsigned char* const scale = sideInfo.scaleIndex[sb][ch];
            // Selection 0 reads three indices (18 bits). Selections 1 and 3 read two (12 bits),
            // with parts 0 and 1 sharing for 1 and parts 1 and 2 sharing for 3. Selection 2 reads
            // one (6 bits) for all three parts.
            switch (selection[sb][ch])
            {
            case 0:
                scale[0] = static_cast<unsigned char>(getBits(6));
                scale[1] = static_cast<unsigned char>(getBits(6));
                scale[2] = static_cast<unsigned char>(getBits(6));
                break;
            case 1:
                scale[0] = scale[1] = static_cast<unsigned char>(getBits(6));
                scale[2] = static_cast<unsigned char>(getBits(6));
                break;
            case 2:
                scale[0] = scale[1] = scale[2] = static_cast<unsigned char>(getBits(6));
                break;
            default:
                scale[0] = static_cast<unsigned char>(getBits(6));
                scale[1] = scale[2] = static_cast<unsigned char>(getBits(6));
                break;
            }
        }
    }
}

void MP3Stream::layer2Step2(SideInfoLayer2& sideInfo, int part, float (*fraction)[4][32])
{
    int const channels = frame.numChannels;
    int const limit = frame.subbandLimit;
    int const bound = channels == 2 ? joinedStereoBound(limit) : limit;

    // The three samples of one code: ungrouped codes are read one by one and centred by
    // d, grouped codes name the muls rows of their three values.
    struct Codes
    {
        int rows[3];
        int values[3];
    };
    // A negative d marks an ungrouped entry. Otherwise one code of pair.bits bits stands for all
    // three samples through the group table, each with a value of 1.
    auto const readCodes = [this](AllocationPair const& pair) {
        Codes codes;
        if (pair.d < 0)
        {
            for (int i = 0; i < 3; ++i)
            {
                codes.rows[i] = pair.bits;
                codes.values[i] = static_cast<int>(getBits(pair.bits)) + pair.d;
            }
        }
        else
        {
            unsigned char const* const group = constants.getGroupTable(pair.d, static_cast<int>(getBits(pair.bits)));
            for (int i = 0; i < 3; ++i)
            {
                codes.rows[i] = group[i];
                codes.values[i] = 1;
            }
        }
        return codes;
    };
    // Writes the three samples of one code into consecutive slots, scaled by the scale index of
    // the current part.
    auto const store = [fraction, part, &sideInfo](int ch, int sb, Codes const& codes) {
        int const scaleIndex = sideInfo.scaleIndex[sb][ch][part];
        for (int i = 0; i < 3; ++i)
            fraction[ch][i][sb] = static_cast<float>(codes.values[i]) * constants.muls[codes.rows[i]][scaleIndex];
    };
    auto const clear = [fraction](int ch, int sb) {
        fraction[ch][0][sb] = fraction[ch][1][sb] = fraction[ch][2][sb] = 0.0f;
    };

    AllocationPair const* row = frame.allocationTable;
    for (int sb = 0; sb < limit; ++sb)
    {
        int const nbal = row->bits;
        if (sb < bound)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                int const allocation = sideInfo.allocation[sb][ch];
                if (allocation != 0)
                    store(ch, sb, readCodes(row[allocation]));
                else
                    clear(ch, sb);
            }
        }
        else
        {
            // One set of codes serves both channels, each scaled by its own scale indices.
            int const allocation = sideInfo.allocation[sb][0];
            if (allocation != 0)
            {
                Codes const codes = readCodes(row[allocation]);
                store(0, sb, codes);
                store(1, sb, codes);
            }
            else
            {
                clear(0, sb);
                clear(1, sb);
            }
        }
        row += 1 << nbal;
    }
    // Sub-bands from the limit up carry no data and are zeroed for each channel present.
    for (int sb = limit; sb < 32; ++sb)
        for (int ch = 0; ch < channels; ++ch)
            clear(ch, sb);
}

void MP3Stream::decodeLayer2Frame(float* left, float* right, int& samplesDone)
{
    SideInfoLayer2 sideInfo;
    float fraction[2][4][32];
    frame.selectLayer2Table();
    layer2Step1(sideInfo);
    for (int group = 0; group < 12; ++group)
    {
        // Groups 0 to 3 use part 0 of each scale index triple, groups 4 to 7 part 1 and groups 8
        // to 11 part 2. fraction[ch][0] to [2] lie back to back, so they pass as three consecutive
        // slots of 32. A mono frame passes no right input.
        layer2Step2(sideInfo, group / 4, fraction);
        synthesiseSlots(fraction[0][0], frame.numChannels == 2 ? fraction[1][0] : nullptr, 3, left, right,
                        samplesDone);
    }
}

} // namespace MP3Decoder
