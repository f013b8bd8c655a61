#pragma once

namespace MP3Decoder
{

/** The contents of a "Xing" or "Info" frame at the start of a Layer III stream. */
struct VBRTagData
{
    unsigned char toc[100] = {};
    int tagSampleRate = 0;
    int flags = 0;
    int frameCount = 0;
    int byteCount = 0;
    int qualityScale = -1;
    /** Bytes of the tag frame, header included. */
    int tagFrameSize = 0;

    /** Bytes a tag can span from its frame header. */
    static int constexpr BytesNeeded = 194;

    /** True, with the fields filled, when frameBytes (at least BytesNeeded of them, from
        a frame header on) hold a tag frame. */
    bool read(unsigned char const* frameBytes);

    static int const sampleRates[3][4];
    static int const bitRates[2][16];
};

} // namespace MP3Decoder
