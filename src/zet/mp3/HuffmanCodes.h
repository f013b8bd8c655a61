#pragma once

namespace MP3Decoder
{

/** One of the standard's Layer III Huffman code tables, as printed: entry x * rowSize + y
    holds the code word of the pair (x, y) (of the quadruple vwxy for the count1 tables,
    with rowSize 16) and its length. The decoder turns them into flattened trees. */
struct HuffmanCodes
{
    int rowSize = 0;
    int count = 0;
    unsigned short const* codes = nullptr;
    unsigned char const* lengths = nullptr;

    /** Tables 0 to 16, then table 24; tables 0, 4 and 14 are empty. */
    static int constexpr NumBigValueTables = 18;
    static HuffmanCodes const bigValueCodes[NumBigValueTables];
    /** Count1 tables A and B. */
    static HuffmanCodes const count1Codes[2];
};

} // namespace MP3Decoder
