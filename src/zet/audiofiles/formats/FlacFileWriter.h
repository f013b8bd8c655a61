#pragma once

#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/formats/FlacSignature.h"

#include <deque>
#include <memory>
#include <vector>

namespace zet
{

/** Writes FLAC through libFLAC's encoder, integers of 4 to 32 bits at their own depth.
    Every byte goes through our own FileWriter, so creation, the trash and write failures
    behave as for the other writers. The stream information counts no frames and holds no
    signature while the file is written (a killed run's file is read to its end, as one of
    unknown length); the encoder's end sets both. The samples' MD5 signature is also
    computed here at each block's end, so that a file cut back after a failure keeps a true
    one for the frames it keeps. Compiled only when the build has libFLAC; CreateWriterFor of AudioFileWriter
    chooses it by extension. */
class FlacFileWriter : public AudioFileWriter
{
public:
    /** Frames in each encoded frame but the last. */
    static constexpr unsigned int BlockSize = 4096;

    /** As the other writers' CreateWriterFor; throws "Invalid bits depth : " for floats and
        depths outside 4 to 32 bits, and the rate's refusal beyond FLAC's 20-bit field. */
    static std::unique_ptr<AudioFileWriter> CreateWriterFor(File const& file, double sampleRate,
                                                            unsigned int numChannels, int bitsPerSample,
                                                            bool overwrite, bool isFloatingPoint,
                                                            File::TrashNotice const& movedToTrash = {},
                                                            Companding companding = Companding::none);

    /** Writes the stream's header at once. */
    FlacFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample);
    FlacFileWriter(FlacFileWriter const&) = delete;
    FlacFileWriter& operator=(FlacFileWriter const&) = delete;
    /** Completes the file: the encoder's last frames and the final stream information. */
    ~FlacFileWriter() override;

    String GetDefaultFileExtensionForThisFormat() const override { return ".flac"; }
    /** Signed little-endian integers in the whole bytes of the depth, left-justified, as the
        FLAC reader gives them. */
    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;
    bool CanAlignWrites() const override { return false; }
    /** Cut between whole encoded frames: at a multiple of BlockSize, or at the end. */
    unsigned long long GetCutPointWithin(unsigned long long numFrames) const override;

protected:
    bool writeSamples(int const** samples, unsigned long long numSamples) override;
    bool writePackedFrames(char const* frames, unsigned long long numSamples) override;
    /** Nothing to bring up to date: the stream information counts nothing until the end. */
    bool writeHeader() override { return !ioFailed; }
    /** Finishes the encoder, which writes the last frame and the stream information. */
    bool completeFile() override;
    /** The encoded frames before the cut, behind stream information that counts them and
        carries their signature. */
    bool completeFileAt(unsigned long long numFrames) override;
    bool closeFile() override;

private:
    class Encoder;
    /** Where a block of BlockSize frames ends: in frames, in the encoded file once the
        encoder wrote it, and the signature of the samples up to there. */
    struct BlockEnd
    {
        unsigned long long frames = 0;
        std::optional<unsigned long long> bytes;
        FlacSignature signature;
    };

    /** Encodes numSamples interleaved frames of right-justified samples. */
    bool encode(std::int32_t const* frames, unsigned long long numSamples);
    /** Takes a frame the encoder wrote, ending at bytes in the encoded file. */
    void noteFrameWritten(unsigned int frames, unsigned long long bytes);
    /** Finishes the encoder once; with discard, nothing more reaches the file. */
    bool finishEncoder(bool discard);
    /** Sets the total, the signature and the frame sizes (unknown) of a cut stream's information. */
    bool writeStreamInfo(unsigned long long total, FlacSignature const& signature);

    std::unique_ptr<Encoder> encoder;
    /** Where the encoded file starts in output, its length so far and where its frames start. */
    unsigned long long startPosition = 0;
    unsigned long long encodedLength = 0;
    unsigned long long framesStart = 0;
    bool ioFailed = false;
    /** Set once the encoder is finished, or to stop it writing anything more. */
    bool encoderFinished = false;
    bool discarding = false;
    FlacSignature signature;
    /** The last block ends, enough for any cut back a split asks for. */
    std::deque<BlockEnd> blockEnds;
    unsigned long long framesEncoded = 0;
    std::vector<std::int32_t> interleaved;
};

} // namespace zet
