/*
 * Builds five flat allocation tables at compile time. Each is the concatenation of standard rows,
 * each row repeated a given number of times. tables points at them, limits gives each one's row
 * count, and translate holds table indices.
 */
#include "zet/mp3/AllocationTables.h"

#include <array>
#include <cstddef>

namespace MP3Decoder
{
namespace
{
// Quantisation classes by number of levels.
constexpr AllocationPair L3{5, 3};
constexpr AllocationPair L5{7, 5};
constexpr AllocationPair L7{3, -3};
constexpr AllocationPair L9{10, 9};
constexpr AllocationPair L15{4, -7};
constexpr AllocationPair L31{5, -15};
constexpr AllocationPair L63{6, -31};
constexpr AllocationPair L127{7, -63};
constexpr AllocationPair L255{8, -127};
constexpr AllocationPair L511{9, -255};
constexpr AllocationPair L1023{10, -511};
constexpr AllocationPair L2047{11, -1023};
constexpr AllocationPair L4095{12, -2047};
constexpr AllocationPair L8191{13, -4095};
constexpr AllocationPair L16383{14, -8191};
constexpr AllocationPair L32767{15, -16383};
constexpr AllocationPair L65535{16, -32767};

// Marks a row's first entry: its bit count, with 0 as the second field. Every row has 2^nbal
// entries in all; rowMiddle, with nbal(3), has that entry and seven classes.
constexpr AllocationPair nbal(short bits)
{
    return {bits, 0};
}

// Rows of the standards' tables: a row lists nbal, then the class of each code.
constexpr AllocationPair rowLowA[] = {nbal(4), L3,   L7,    L15,   L31,   L63,   L127,  L255,
                                      L511,    L1023, L2047, L4095, L8191, L16383, L32767, L65535};
constexpr AllocationPair rowLowB[] = {nbal(4), L3,   L5,    L7,    L9,    L15,   L31,   L63,
                                      L127,    L255, L511,  L1023, L2047, L4095, L8191, L65535};
constexpr AllocationPair rowMiddle[] = {nbal(3), L3, L5, L7, L9, L15, L31, L65535};
constexpr AllocationPair rowHigh[] = {nbal(2), L3, L5, L65535};
constexpr AllocationPair rowLowC[] = {nbal(4), L3,   L5,    L9,    L15,   L31,   L63,    L127,
                                      L255,    L511, L1023, L2047, L4095, L8191, L16383, L32767};
constexpr AllocationPair rowHighC[] = {nbal(3), L3, L5, L9, L15, L31, L63, L127};
constexpr AllocationPair rowLowLsf[] = {nbal(4), L3,   L5,    L7,    L9,    L15,   L31,   L63,
                                        L127,    L255, L511,  L1023, L2047, L4095, L8191, L16383};
constexpr AllocationPair rowHighLsf[] = {nbal(2), L3, L5, L9};

// Stands for count consecutive copies of one row, with the row's length kept so buildTable can
// copy it.
struct RowRun
{
    AllocationPair const* row;
    std::size_t rowLength;
    int count;
};

template <std::size_t Length>
constexpr RowRun run(AllocationPair const (&row)[Length], int count)
{
    return {row, Length, count};
}

template <std::size_t Size, std::size_t NumRuns>
constexpr std::array<AllocationPair, Size> buildTable(RowRun const (&runs)[NumRuns])
{
    // Rows are copied back to back with no separator. Rows within a table differ in length, so
    // there is no fixed stride between them.
    std::array<AllocationPair, Size> table{};
    std::size_t position = 0;
    // Size must equal tableSize of the same runs. A smaller Size would write past the array, which
    // fails constant evaluation.
    for (RowRun const& r : runs)
        for (int i = 0; i < r.count; ++i)
            for (std::size_t j = 0; j < r.rowLength; ++j)
                table[position++] = r.row[j];
    return table;
}

template <std::size_t NumRuns>
constexpr std::size_t tableSize(RowRun const (&runs)[NumRuns])
{
    // For runs0 this is 3×16 + 8×16 + 12×8 + 4×4 = 288 entries, and for runs2 it is 2×16 + 6×8 =
    // 80.
    std::size_t size = 0;
    for (RowRun const& r : runs)
        size += r.rowLength * static_cast<std::size_t>(r.count);
    return size;
}

// The tables differ in their runs: runs1 repeats rowHigh seven times instead of four, and runs3
// repeats rowHighC ten times instead of six.
constexpr RowRun runs0[] = {run(rowLowA, 3), run(rowLowB, 8), run(rowMiddle, 12), run(rowHigh, 4)};
constexpr RowRun runs1[] = {run(rowLowA, 3), run(rowLowB, 8), run(rowMiddle, 12), run(rowHigh, 7)};
constexpr RowRun runs2[] = {run(rowLowC, 2), run(rowHighC, 6)};
constexpr RowRun runs3[] = {run(rowLowC, 2), run(rowHighC, 10)};
constexpr RowRun runs4[] = {run(rowLowLsf, 4), run(rowHighC, 7), run(rowHighLsf, 19)};

constexpr auto allocTable0 = buildTable<tableSize(runs0)>(runs0);
constexpr auto allocTable1 = buildTable<tableSize(runs1)>(runs1);
constexpr auto allocTable2 = buildTable<tableSize(runs2)>(runs2);
constexpr auto allocTable3 = buildTable<tableSize(runs3)>(runs3);
constexpr auto allocTable4 = buildTable<tableSize(runs4)>(runs4);
} // namespace

// The pointers refer to the namespace-scope constexpr arrays above, so they stay valid for the
// whole program.
AllocationPair const* const tables[5] = {allocTable0.data(), allocTable1.data(), allocTable2.data(),
                                         allocTable3.data(), allocTable4.data()};

// Each limit equals the row count of its runs. For example, runs0 has 3+8+12+4 = 27 rows and runs4
// has 4+7+19 = 30.
int const limits[5] = {27, 30, 8, 12, 30};

// Tables 0-3 are the standard's a-d: a for 56-80 kbit/s per channel (and above at
// 48 kHz), b above 80 kbit/s at 44.1 and 32 kHz, c and d for 32-48 kbit/s per channel
// at 44.1/48 kHz and 32 kHz. Free format takes the high-rate table.
unsigned char const translate[3][2][16] = {
    {{1, 2, 2, 2, 2, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {1, 2, 2, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {{0, 2, 2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {{1, 3, 3, 3, 3, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 0}, {1, 3, 3, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}}};

} // namespace MP3Decoder
