#pragma once

#include "zet/audiofiles/AudioFileReader.h"

#include <memory>

namespace zet
{

/** Reads native FLAC through libFLAC, frame by frame with its checks (frame header and
    frame checksums, sync): integer samples at the stream's own depth, 4 to 32 bits, as
    left-justified integers or packed. The length is what the stream
    holds, counted from its frames; a stream that ends before the total its header counts
    is taken for a damaged copy and not read. Built without libFLAC, it reads nothing. */
class FlacFileReader : public AudioFileReader
{
public:
    /** Whether this build reads FLAC with it. */
    static bool IsAvailable() noexcept;
    /** Whether input starts as native FLAC does ("fLaC", after an ID3v2 tag). */
    static bool IsFlacStream(InputStream& input);

    /** Reads through input, a stream open on the file; invalid (no rate, no channels) for a
        stream it does not take. */
    explicit FlacFileReader(std::unique_ptr<FileReader> input);
    ~FlacFileReader() override;

    String GetDefaultFileExtensionForThisFormat() const override { return ".flac"; }
    /** A frame whose rate, depth or channels differ from the stream information's, where
        every frame before it checks out; the stream is then described as its stream
        information says, and not read. */
    String GetFormatChange() const override { return formatChange; }
    /** Signed little-endian integers in the whole bytes of the depth, left-justified as
        WAV keeps 12 bits in 16. */
    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;
    bool ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame) override;

protected:
    bool readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile) override;

private:
    class Decoder;

    /** Hands each stretch of decoded frames from start on, count frames in all, to take:
        the channels' samples of the frame decoded, where in it the stretch starts, where in
        the read and how many frames. False where the stream does not give them. */
    template <typename Take>
    bool readStretches(unsigned long long start, unsigned long long count, Take&& take);

    std::unique_ptr<Decoder> decoder;
    String formatChange;
};

} // namespace zet
