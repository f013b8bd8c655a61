#pragma once

#include "zet/audiofiles/AudioFileWriter.h"

#include <array>
#include <deque>
#include <functional>

struct sf_private_tag; // libsndfile's SNDFILE

namespace zet
{

/** Writes FLAC, Wave64 and CAF files through libsndfile's encoders. Every byte goes
    through our own FileWriter, so creation, the trash and write failures behave as for
    the other writers. Compiled only when the build has libsndfile; CreateWriterFor of
    AudioFileWriter chooses it by extension. */
class SoundFileWriter : public AudioFileWriter
{
public:
    /** Whether the file's extension names a format written here. */
    static bool CanWrite(File const& file);

    /** As the other writers' CreateWriterFor; also throws "Invalid bits depth : " for a
        sample format the container cannot hold (FLAC holds 8 to 24-bit integers only).
        Floats are written as 32-bit floats, or as 64-bit ones for a depth of 64; companding
        asks for 8-bit A-law or µ-law codes (Wave64 and CAF), which are taken as packed
        frames or encoded from values. */
    static std::unique_ptr<AudioFileWriter> CreateWriterFor(File const& file, double sampleRate,
                                                            unsigned int numChannels, int bitsPerSample,
                                                            bool overwrite, bool isFloatingPoint,
                                                            File::TrashNotice const& movedToTrash = {},
                                                            Companding companding = Companding::none);

    /** For a file that CanWrite takes; writes the header at once. */
    SoundFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                    bool isFloatingPoint, Companding companding = Companding::none);
    SoundFileWriter(SoundFileWriter const&) = delete;
    SoundFileWriter& operator=(SoundFileWriter const&) = delete;
    /** Completes the file: the encoder's last frames and the final header. */
    ~SoundFileWriter() override;

    String GetDefaultFileExtensionForThisFormat() const override { return defaultExtension; }
    /** 64-bit floats in the machine's byte order, as libsndfile takes them, and A-law and
        µ-law codes as they are; none for other samples. */
    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;
    bool CanAlignWrites() const override { return false; }
    /** FLAC files are cut between whole encoded frames. */
    unsigned long long GetCutPointWithin(unsigned long long numFrames) const override;

protected:
    bool writeSamples(int const** samples, unsigned long long numSamples) override;
    bool writePackedFrames(char const* frames, unsigned long long numSamples) override;
    bool writeHeader() override;
    /** FLAC: flushes and closes the encoder, which rewrites the stream information; other
        formats: rewrites the header. False when any byte of the file could not be written. */
    bool completeFile() override;
    /** FLAC: the frames before the cut, their count in the stream information and its
        signature unset; other formats: the samples before the cut, behind the encoder's
        final header for them (once). */
    bool completeFileAt(unsigned long long numFrames) override;
    /** Closes the encoder where it is still open, then the file. */
    bool closeFile() override;

private:
    /** libsndfile's byte operations, over output. */
    struct VirtualFile;

    /** Keeps what a cut back needs of bytes written at offset of the encoded file: the
        leading bytes, and where each FLAC frame that was appended whole ends. */
    void noteWritten(unsigned long long offset, unsigned char const* bytes, unsigned long long count);
    /** The frames in each FLAC frame but the last, or 0 where the stream does not say. */
    unsigned long long flacBlockSize() const;
    bool isFlac() const;
    bool completeFlacAt(unsigned long long numFrames);

    /** Has the encoder rewrite the header's sizes before numFrames more frames would leave
        them more than a header update's frames behind, so that a killed run's file
        describes nearly all its frames. */
    void keepHeaderCurrent(unsigned long long numFrames);
    /** Wave64: has the header's sizes take in the frames to come before the next header
        update, so that a killed run never leaves bytes past the data chunk. */
    void claimFramesAhead();
    /** Hands numSamples frames to the encoder in pieces, each after the header update it
        needs: encode(first, count) encodes count frames from first and returns how many it
        took. A piece not taken whole ends the writing as refuseFromNow does. */
    bool encodeInPieces(unsigned long long numSamples,
                        std::function<long long(unsigned long long, unsigned long long)> const& encode);

    struct EncoderCloser
    {
        void operator()(sf_private_tag* encoder) const;
    };
    /** Closed by Complete (FLAC), a cut back or Finish, or by the destructor when the
        writer was never finished. */
    std::unique_ptr<sf_private_tag, EncoderCloser> encoder;
    String defaultExtension;
    /** Where the encoded file starts in output, and its length so far. */
    unsigned long long startPosition = 0;
    unsigned long long encodedLength = 0;
    bool ioFailed = false;
    /** libsndfile's major format: FLAC, Wave64 or CAF. */
    int containerFormat = 0;
    /** Where the samples written so far end in the encoded file. */
    unsigned long long samplesEnd = 0;
    /** The encoded file's first bytes: FLAC's signature, block header and stream information. */
    std::array<unsigned char, 42> leadingBytes{};
    /** Where the first FLAC frame starts, and where the latest whole ones end: a cut back
        never reaches further back than one block of the split. */
    unsigned long long flacFramesStart = 0;
    std::deque<unsigned long long> flacFrameEnds;
    unsigned long long numFlacFrames = 0;
    long long framesInHeader = 0;
    Vector<int> interleaved;
    Vector<double> doubles;
};

} // namespace zet
