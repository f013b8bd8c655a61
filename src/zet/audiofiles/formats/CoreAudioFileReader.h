#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/containers/MemoryBlock.h"

namespace zet
{

/** The fallback reader: any format the platform decoder knows, delivered as left-justified
    integers of the file's depth when it stores integers, as 32-bit floats otherwise;
    64-bit floats also unchanged, as packed frames. A file the decoder does not take
    leaves the reader without rate and channels, which makes it invalid, unless its header
    names content refused by name (lossy encodings, FLAC libsndfile does not decode): that
    is described, to be refused. */
class CoreAudioFileReader : public AudioFileReader
{
public:
    /** Frames decoded per request, through one reusable staging block. */
    static constexpr long long DecodeBlockFrames = 8192;

    explicit CoreAudioFileReader(File const& file);
    /** The same, decoding through input, a stream open on the file at its start. */
    explicit CoreAudioFileReader(std::unique_ptr<FileReader> input);

    /** Always a reader: whether it is valid is the caller's question. */
    static std::unique_ptr<AudioFileReader> CreateReaderFor(File const& file);

    String GetDefaultFileExtensionForThisFormat() const override { return String(); }
    String GetLossyEncodingName() const override;
    /** False for refused content that the decoder does not take, known by its header alone. */
    bool CanReadSamples() const override { return refusedContentName.IsEmpty(); }

    /** 64-bit floats in the machine's byte order, as libsndfile's writers take them too;
        A-law and µ-law codes as stored. */
    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;
    /** dest must be aligned for doubles, as a block allocation is. */
    bool ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame) override;

protected:
    bool readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile) override;

    /** The decoder's operations, seen by readSamples. */
    virtual bool seekDecoder(long long frame);
    virtual long long decodeFrames(int* frames, long long numFrames);

private:
    /** Makes start the next frame decoded, for a read of count frames; false when the
        decoder cannot go there or the data ended before them. */
    bool prepareRead(long long start, long long count);
    /** Interleaved frames of the staging block to each channel's destination. */
    void deliver(int** destSamples, unsigned long long destOffset, long long numFrames) const;

    SoundFileDecoder decoder;
    /** What the header names where the decoder took nothing, to be refused by that name. */
    String refusedContentName;
    MemoryBlock decodeBlock;
    long long nextFramePosition = 0;
    /** Where the decoder ran dry before the announced length, or -1 while it has not. */
    long long dataEnd = -1;
};

} // namespace zet
