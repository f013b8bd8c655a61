#include "zet/mp3/MP3Stream.h"

#include "zet/mp3/Constants.h"
#include "zet/mp3/DCT.h"
#include "zet/mp3/Float4.h"

#include <algorithm>

// Float8 values cross no call: all that takes them is inlined into the AVX2 variant.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace MP3Decoder
{
namespace
{
constexpr int Rows = 17;

/** Puts one slot's transform X[0..31] into the history at ring position offset and
    filters the history into 32 samples. Vector is Float4 or Float8: each row's sum is the
    same whatever the number of rows a vector holds. */
template <typename Vector>
[[gnu::always_inline]] inline void filterSlot(float const* transformed, float (&buffers)[2][16 * Rows], int offset,
                                              float* samples)
{
    float* out0;
    float* out1;
    float const* b;
    int phase;
    if ((offset & 1) == 0)
    {
        out0 = buffers[0] + Rows * offset;
        out1 = buffers[1] + Rows * (offset + 1);
        b = buffers[1];
        phase = offset + 1;
    }
    else
    {
        out0 = buffers[1] + Rows * ((offset + 1) & 15);
        out1 = buffers[0] + Rows * offset;
        b = buffers[0];
        phase = offset;
    }
    // X[16] down to X[0], and X[16] up to X[31].
    for (int k = 0; k < 16; k += 4)
    {
        Float4 const ascending = load4(transformed + 13 - k);
        store4(out0 + k, __builtin_shufflevector(ascending, ascending, 3, 2, 1, 0));
        store4(out1 + k, load4(transformed + 16 + k));
    }
    out0[16] = transformed[0];

    // Every output is a dot product along one row of the history; rows r and 32 - r take
    // the same history values with different window columns. The loops run over the
    // columns outside and the rows inside, a vector of rows at a time, while each row still
    // sums its terms in column order.
    int constexpr lanes = sizeof(Vector) / sizeof(float);
    int constexpr groups = 16 / lanes;
    auto const& window = constants.synthesisWindow;
    Vector head[groups] = {};
    // Outputs 17 to 31 from rows 15 down to 1; row 0 is computed along only to keep the
    // vectors whole. Its sum starts with the last column.
    Vector tail[groups];
    for (int q = 0; q < groups; ++q)
        tail[q] = -loadVector<Vector>(window[16 + phase] + lanes * q) * loadVector<Vector>(b + Rows * 15 + lanes * q);
    // Column k of the window is Rows * k from the first: constant offsets once unrolled.
    float const* const headWindows = window[16 - phase];
    float const* const tailWindows = window[15 + phase];
#pragma GCC unroll 8
    for (int k = 0; k < 16; k += 2)
    {
        float const* const evenWindow = headWindows + Rows * k;
        float const* const oddWindow = headWindows + Rows * (k + 1);
        float const* const evenTailWindow = tailWindows - Rows * k;
        float const* const oddTailWindow = tailWindows - Rows * (k + 1);
        float const* const evenColumn = b + Rows * k;
        float const* const oddColumn = b + Rows * (k + 1);
        for (int q = 0; q < groups; ++q)
        {
            Vector const even = loadVector<Vector>(evenColumn + lanes * q);
            Vector const odd = loadVector<Vector>(oddColumn + lanes * q);
            head[q] +=
                loadVector<Vector>(evenWindow + lanes * q) * even - loadVector<Vector>(oddWindow + lanes * q) * odd;
            tail[q] -= loadVector<Vector>(evenTailWindow + lanes * q) * even;
            if (k < 14)
                tail[q] -= loadVector<Vector>(oddTailWindow + lanes * q) * odd;
        }
    }
    float tailRows[16];
    for (int q = 0; q < groups; ++q)
    {
        storeVector(samples + lanes * q, head[q]);
        storeVector(tailRows + lanes * q, tail[q]);
    }

    float sum = 0.0f;
    for (int k = 0; k < 16; k += 2)
        sum += window[16 - phase + k][16] * b[Rows * k + 16];
    samples[16] = sum;

    for (int q = 1; q < 4; ++q)
    {
        Float4 const rows = load4(tailRows + 4 * q);
        store4(samples + 29 - 4 * q, __builtin_shufflevector(rows, rows, 3, 2, 1, 0));
    }
    for (int row = 1; row < 4; ++row)
        samples[32 - row] = tailRows[row];
}

/** Filters numSlots slots of one channel whose ring positions follow offset: eight slots
    go through the transform at once where the vectors hold eight rows, four elsewhere. */
template <typename Vector>
[[gnu::always_inline]] inline void filterSlotsWith(float const* slots, int numSlots, float (&buffers)[2][16 * Rows],
                                                   int offset, float* samples)
{
    auto const filterGroup = [&](float const (*transformed)[32], int first, int count) {
        for (int slot = 0; slot < count; ++slot)
        {
            offset = (offset + 15) & 15;
            filterSlot<Vector>(transformed[slot], buffers, offset, samples + 32 * (first + slot));
        }
    };
    int first = 0;
    if constexpr (sizeof(Vector) == sizeof(Float8))
    {
        for (; numSlots - first >= 8; first += 8)
        {
            float const* group[8];
            for (int slot = 0; slot < 8; ++slot)
                group[slot] = slots + 32 * (first + slot);
            float transformed[8][32];
            DCT::dct64x8(group, transformed);
            filterGroup(transformed, first, 8);
        }
    }
    for (; first < numSlots; first += 4)
    {
        int const count = std::min(4, numSlots - first);
        // A group of fewer than four repeats its last slot in the unused lanes.
        float const* const group[4] = {slots + 32 * first, slots + 32 * (first + std::min(1, count - 1)),
                                       slots + 32 * (first + std::min(2, count - 1)),
                                       slots + 32 * (first + count - 1)};
        float transformed[4][32];
        DCT::dct64x4(group, transformed);
        filterGroup(transformed, first, count);
    }
}

void filterSlotsBaseline(float const* slots, int numSlots, float (&buffers)[2][16 * Rows], int offset, float* samples)
{
    filterSlotsWith<Float4>(slots, numSlots, buffers, offset, samples);
}

[[gnu::target("avx2")]] void filterSlotsWide(float const* slots, int numSlots, float (&buffers)[2][16 * Rows],
                                             int offset, float* samples)
{
    filterSlotsWith<Float8>(slots, numSlots, buffers, offset, samples);
}

void filterSlots(bool wide, float const* slots, int numSlots, float (&buffers)[2][16 * Rows], int offset,
                 float* samples)
{
    if (wide)
        filterSlotsWide(slots, numSlots, buffers, offset, samples);
    else
        filterSlotsBaseline(slots, numSlots, buffers, offset, samples);
}
} // namespace

void MP3Stream::synthesise(float const* bandSamples, int channel, float* out, int& samplesDone)
{
    // The two channels of a slot share one ring position; channel 0 moves it on.
    int const before = channel == 0 ? synthesisOffset : (synthesisOffset + 1) & 15;
    filterSlots(wideVectors, bandSamples, 1, synthesisBuffers[channel], before, out + samplesDone);
    if (channel == 0)
        synthesisOffset = (before + 15) & 15;
    samplesDone += 32;
}

void MP3Stream::synthesiseSlots(float const* left, float const* right, int numSlots, float* leftOut,
                                float* rightOut, int& samplesDone)
{
    filterSlots(wideVectors, left, numSlots, synthesisBuffers[0], synthesisOffset, leftOut + samplesDone);
    if (right != nullptr)
        filterSlots(wideVectors, right, numSlots, synthesisBuffers[1], synthesisOffset, rightOut + samplesDone);
    synthesisOffset = (synthesisOffset + 15 * numSlots) & 15;
    samplesDone += 32 * numSlots;
}

} // namespace MP3Decoder
