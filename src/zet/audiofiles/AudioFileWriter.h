#pragma once

#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/metadata/CarriedChunks.h"
#include "zet/audiofiles/SampleEncoding.h"
#include "zet/containers/AudioBufferBase.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/files/FileWriter.h"
#include "zet/math/Vector.h"

#include <memory>
#include <optional>

namespace zet
{

class FrameAppender;

/** Base of the format writers: chooses the writer by extension, validates rate and depth,
    and turns float samples into the left-justified integers (or float bits) that a format
    writer packs; a FrameAppender takes the packed frames to the file. Finish completes and
    closes the file; a writer destroyed unfinished finishes it then. */
class AudioFileWriter : public AudioFilesManager
{
public:
    ~AudioFileWriter() override;

    /** The writer for the file's extension with its header written, or null for an empty
        path, a folder that cannot be created, or a file that cannot even take its header
        (the file is removed again). Throws for an extension that cannot be written, a
        refused rate or depth, or a refused overwrite. isFloatingPoint asks for float samples
        (32 or 64 bits) where the format offers the choice (AIFF-C, Wave64, CAF); WAV's
        samples of 32 and 64 bits are always float, 64-bit integers nowhere. companding asks
        for 8-bit A-law or µ-law codes, which WAV and AIFF-C outputs take as packed frames
        only, Wave64 and CAF outputs also as values (FLAC refuses them). WAV-family files
        get the carried chunks; other formats have no place for them, but AIFF takes the
        valid bits they name. */
    static std::unique_ptr<AudioFileWriter> CreateWriterFor(File const& file, double sampleRate,
                                                            unsigned int numChannels, int bitsPerSample,
                                                            bool overwrite, bool isFloatingPoint = false,
                                                            CarriedChunks const& carried = {},
                                                            File::TrashNotice const& movedToTrash = {},
                                                            Companding companding = Companding::none);

    /** The refusal of an output whose samples came from a lossy encoding: encoding them
        again would lose quality with every generation. */
    static String LossyEncodingRefusal(String const& encodingName, File const& file);

    /** Appends numSamples frames from startSample of buffer channels 0 .. numChannels-1. */
    bool WriteSamples(AudioBufferBase const& buffer, unsigned long long startSample, unsigned long long numSamples,
                      bool throwOnError);

    /** The encoding in which WritePackedFrames takes samples; none where only WriteSamples
        writes them. */
    virtual std::optional<SampleEncoding> GetPackedSampleEncoding() const { return std::nullopt; }
    /** Appends numSamples frames already interleaved and packed in the file's encoding, the
        bytes that WriteSamples would have written for them. */
    bool WritePackedFrames(void const* frames, unsigned long long numSamples);
    /** Where in the file the next frames written land, for a caller that places them in
        step with it (CacheLinePlacement). */
    unsigned long long GetNextFramePosition() const;
    /** Ends the writes of packed frames where a multiple of unitBytes ends in the file,
        wherever the frames given reach one, and holds back the last bytes of a frame that
        pass one until the next frames come: the page cache takes a file written in whole,
        aligned units in folios of their size, at a fraction of the kernel's cost for pieces
        of any other size. unitBytes is a power of two, larger than a frame and at most the
        bytes between header updates, or 0 (the default) to write frames as they come. The
        bytes held back reach the file with the next frames, when it is finished, or when
        writing fails; the header describes only the whole frames in the file. */
    void AlignWritesTo(unsigned long long unitBytes);
    /** Whether AlignWritesTo is worth its cost: not for a file in memory, whose pages come
        one by one whatever the writes, and without effect on a format whose frames another
        library writes. */
    virtual bool CanAlignWrites() const { return output != nullptr && !output->IsInMemory(); }

    /** Completes the file (its final header, and nothing past what the header describes)
        and closes it. True when the file holds every frame given to it; false when a write,
        the completion or the closing failed. Later calls give the same answer. */
    bool Finish();
    /** Completes the file as Finish does but leaves it open, so that it can still be cut
        back until Finish closes it: the outputs of one input end together (ChannelWriters).
        True when the file holds every frame given to it. Later calls give the same answer. */
    bool Complete();
    /** The most frames, up to numFrames and no more than it holds, to which CutBackTo can
        cut the file: formats that encode frames in blocks cut only between whole blocks. A
        completion that failed leaves the frames its header on disk describes. */
    virtual unsigned long long GetCutPointWithin(unsigned long long numFrames) const;
    /** Completes the file holding only its first numFrames frames, a cut point that
        GetCutPointWithin gave, behind a header that says so, also once it is complete or
        cut to more: the outputs of one run then end together after one of them failed.
        Finish closes it. True when the file holds them. */
    bool CutBackTo(unsigned long long numFrames);
    /** Closes the file unfinished and removes it: this writer created it, and a file that
        got no frame is not worth leaving in the place of the one the trash took. */
    void Discard();

    /** The frames the file is to take in all: disk space is set aside ahead of the writes
        up to them and no further, so that a set of outputs that fits on the disk never
        runs out of room for the space set aside for others. Without it, none is. */
    void ExpectFrames(unsigned long long numFrames);
    /** The frames the file was told to expect; 0 when it was not. */
    unsigned long long GetExpectedFrames() const noexcept;

    /** The most frames by which the header on disk may lag behind the data: writes of this
        many frames, or of an equal share of them, take one header update per this many. */
    unsigned long long GetFramesBetweenHeaderUpdates() const;

protected:
    explicit AudioFileWriter(File const& file);

    /** Checks depth (8 to 32 bits, or 64 for floats) and rate, applies the overwrite
        policy and prepares the folder; false when the folder cannot be created. */
    static bool prepareOutput(File const& file, double sampleRate, int bitsPerSample, bool isFloatingPoint,
                              bool overwrite, File::TrashNotice const& movedToTrash);
    /** prepareOutput without the depth check, for a format that takes other depths. */
    static bool prepareOutputFile(File const& file, double sampleRate, bool overwrite,
                                  File::TrashNotice const& movedToTrash);
    /** "Invalid samplerate : " and the rate, a whole one without exponent. */
    static String invalidSampleRate(double sampleRate);
    /** writer, when its first header reached the disk; otherwise null, and the file that
        the writer created is removed. */
    static std::unique_ptr<AudioFileWriter> keepIfStarted(std::unique_ptr<AudioFileWriter> writer);

    /** samples[channel] holds numSamples values: integers with full scale 2^31, or float
        bits when isFloatingPoint is set. */
    virtual bool writeSamples(int const** samples, unsigned long long numSamples) = 0;
    /** Writes the whole header for the frames written so far, where it stands in the
        file, leaving the output where it is. */
    virtual bool writeHeader() = 0;
    /** Completes the file for the frames written, leaving it open; called once, by
        Complete. */
    virtual bool completeFile() = 0;
    /** Completes the file holding numFrames of its frames, no more than it has, leaving it
        open; called by CutBackTo, also after completeFile and again for fewer frames. By
        default for a format whose frames follow a header that completeFile rewrites for
        the frames counted. */
    virtual bool completeFileAt(unsigned long long numFrames);
    /** Closes the completed file; called once, by Finish. */
    virtual bool closeFile() { return output->Close(); }
    /** Whether frames are still taken: no write failed and the file is not completed. */
    bool isWritable() const noexcept { return !failed && !completed; }
    /** Whether the file is complete with every frame given to it, or cut back as asked. */
    bool isComplete() const noexcept { return completed && !failed; }

    /** Bytes that numSamples frames take in the file. */
    unsigned long long bytesFor(unsigned long long numSamples) const;
    /** Packs the frames with pack and appends them, keeping the header on disk current
        within a second of audio (64 MiB at most), so that a file left by a killed process
        still describes nearly all its frames. A failed write cuts the file back to the
        frames before and ends the writing as refuseFromNow does. pack is a WriteHelperFor
        packing, spelled out here so that the packing helpers stay out of this header. */
    bool appendFrames(int const** samples, unsigned long long numSamples,
                      void (*pack)(void*, int const**, unsigned int, unsigned long long));
    /** Appends frames in the encoding GetPackedSampleEncoding names; by default as
        appendFrames does, for a format whose file holds them as they are. */
    virtual bool writePackedFrames(char const* frames, unsigned long long numSamples)
    {
        return appendPacked(frames, numSamples);
    }
    /** Whether the file can take numSamples more frames; a writer refuses them otherwise. */
    virtual bool hasRoomFor(unsigned long long /*numSamples*/) const { return true; }
    /** Rewrites the header for the frames written so far and refuses every later block. */
    bool refuseFromNow();
    /** completeFile of a format whose sample data starts at dataStart, behind a header
        that writeHeader rewrites in place: pad byte of odd data, final header, cut. Where
        the header cannot be written, the file keeps the frames that the header on disk
        describes. */
    bool completeData(unsigned long long dataStart);

    std::unique_ptr<FileWriter> output;
    /** Bytes of data in the file, where metadata.lengthInSamples counts its whole frames:
        the file may end within a frame whose last bytes are held back. */
    unsigned long long numBytesWritten = 0;
    /** Bytes of data taken: those in the file and those held back. */
    unsigned long long bytesTaken() const;
    /** Set when the file lost frames given to it or its completion failed. */
    bool failed = false;

    /** Appends packed frames as appendFrames describes. */
    bool appendPacked(char const* frames, unsigned long long numSamples);

private:
    /** Writes the bytes held back; a file that loses them has failed. */
    void settle();

    /** How the packed frames reach the file; behind a pointer, so that it stays inside
        the library. */
    std::unique_ptr<FrameAppender> appender;
    MemoryBlock packedBytes;
    Vector<int const*> channelPointers;
    Vector<int> intSamples;
    /** Set once the file is completed, cut back or discarded, and once it is closed. */
    bool completed = false;
    bool closed = false;
};

} // namespace zet
