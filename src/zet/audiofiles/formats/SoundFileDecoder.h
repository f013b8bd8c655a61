#pragma once

#include "zet/audiofiles/SampleEncoding.h"
#include "zet/audiofiles/formats/WavFormat.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sf_private_tag; // libsndfile's SNDFILE
struct SF_INFO;        // its stream description

namespace zet
{

class InputStream;

/** Decodes the formats that libsndfile knows (FLAC, Ogg Vorbis, Opus, CAF, AU, ...) into
    interleaved frames, reading the bytes through a stream of ours: integer samples as
    integers, so that they come out exact at any depth, everything else as floats. A FLAC
    stream's length is what it decodes to, whatever its header counts. Built without
    libsndfile, it recognises nothing. */
class SoundFileDecoder
{
public:
    /** Whether this build can decode anything at all. */
    static bool IsAvailable() noexcept;

    /** Recognises the stream's format and opens it; a stream it does not take leaves it
        closed, with no channels, rate or length. A FLAC stream's frames are counted here,
        from their headers and checksums where those vouch for every byte, by decoding the
        stream to its end otherwise: one that fails to decode, or ends before the frames its
        header counts, is not taken. The stream must outlive the decoder. */
    explicit SoundFileDecoder(InputStream& input);
    SoundFileDecoder(SoundFileDecoder const&) = delete;
    SoundFileDecoder& operator=(SoundFileDecoder const&) = delete;
    ~SoundFileDecoder() = default;

    int GetNumChannels() const noexcept { return numChannels; }
    double GetSampleRate() const noexcept { return sampleRate; }
    long long GetLengthInFrames() const noexcept { return lengthInFrames; }
    /** 8, 16, 24 or 32 for integer samples; 0 for float samples and for encodings whose
        samples are not stored as integers (lossy ones, ADPCM, ...), decoded as floats. */
    int GetIntegerBits() const noexcept { return integerBits; }
    /** The name of the lossy encoding the samples are decoded from, as libsndfile reports
        it; empty for lossless ones. */
    char const* GetLossyEncodingName() const noexcept { return lossyEncoding; }
    /** A-law or µ-law for streams of those 8-bit codes, which ReadCodes delivers unchanged
        and Read decodes; none otherwise. */
    Companding GetCompanding() const noexcept { return companding; }
    /** Whether the samples are 64-bit floats, which ReadDoubles delivers unchanged. */
    bool HoldsDoubles() const noexcept { return holdsDoubles; }

    /** Makes frame the next one decoded; false when the decoder cannot go there. */
    bool Seek(long long frame);
    /** Decodes up to numFrames frames of GetNumChannels() interleaved samples: integers with
        full scale 2^31 when GetIntegerBits() is not 0, float bits otherwise. The count
        delivered (fewer at the end of the data), or -1 when decoding failed. */
    long long Read(int* frames, long long numFrames);
    /** As Read, as the decoder's 64-bit floats. */
    long long ReadDoubles(double* frames, long long numFrames);
    /** As Read, as the A-law or µ-law codes the stream holds, one byte a sample. */
    long long ReadCodes(unsigned char* frames, long long numFrames);

private:
    /** libsndfile's byte operations, over input. */
    struct Callbacks;

    /** Opens the stream from its start; false when libsndfile does not take it. */
    bool open(SF_INFO& info);
    /** Whether the sub-format of an extensible Wave64 stream is one whose samples are
        read right: PCM as libsndfile reads it, A-law and µ-law codes taken for 8-bit
        samples, or float samples shown to it under the plain float tag. Any other
        sub-format is not. */
    bool takeExtensibleSubFormat(SF_INFO const& info);
    /** Read for A-law and µ-law codes: decoded here, from the codes themselves. */
    long long readDecodedCodes(int* frames, long long numFrames);
    /** Frames of channels samples up to the stream's end, decoded; -1 when decoding failed. */
    long long decodeToTheEnd(int channels);

    struct Closer
    {
        void operator()(sf_private_tag* stream) const noexcept;
    };

    InputStream& input;
    /** Bytes that libsndfile is shown in place of the stream's, by position. */
    std::vector<std::pair<long long, unsigned char>> shownBytes;
    /** An extensible Wave64 stream's sub-format. */
    std::optional<WavSubFormat> extensibleSubFormat;
    std::unique_ptr<sf_private_tag, Closer> handle;
    int numChannels = 0;
    double sampleRate = 0;
    long long lengthInFrames = 0;
    int integerBits = 0;
    bool holdsDoubles = false;
    Companding companding = Companding::none;
    std::vector<unsigned char> codes;
    char const* lossyEncoding = "";
    /** Whether samples are fetched as libsndfile's integers rather than its floats. */
    bool readsIntegers = false;
};

} // namespace zet
