#include "zet/audiofiles/formats/MP3FileReader.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/files/BufferedInputStream.h"
#include "zet/mp3/MP3Stream.h"

#include <algorithm>
#include <cstring>

namespace zet
{
namespace
{
int constexpr MaxBlockAttempts = 10;

/** Samples per channel that one frame of the stream carries. */
int samplesPerFrameOf(MP3Decoder::MP3Frame const& frame)
{
    if (frame.layer == 1)
        return 384;
    return frame.layer == 3 && frame.lsf != 0 ? 576 : 1152;
}
} // namespace

MP3FileReader::MP3FileReader(File const& file) : AudioFileReader(file)
{
    metadata.formatName = AudioFileFormats::MP3Type;
    streamInput = std::make_unique<BufferedInputStream>(std::make_unique<FileReader>(*input));
    stream = std::make_unique<MP3Decoder::MP3Stream>(*streamInput);
    skipID3();
    long long const audioStart = streamInput->GetPosition();
    if (readNextBlock())
    {
        MP3Decoder::MP3Frame const& frame = stream->getFrame();
        metadata.bitsPerSample = 32;
        metadata.isFloatingPoint = true;
        metadata.sampleRate = frame.getFrequency();
        samplesPerFrame = samplesPerFrameOf(frame);
        firstLayer = frame.layer;
        FrameWalk const walk = countFrames(audioStart);
        // A stream may change its channel mode from frame to frame: its widest frame counts.
        metadata.numChannels = std::max(frame.numChannels, walk.numChannels);
        // The frames the file holds, whatever a tag says: its count covers its own file
        // only, not what was joined to it, and a damaged or cut file holds fewer.
        metadata.lengthInSamples = walk.frames * samplesPerFrame;
    }
    if (!isValid())
        ZET_THROW("file " + file.GetFullPathName().Quoted('"') + " is not a valid MP3 file");
}

MP3FileReader::~MP3FileReader() = default;

bool MP3FileReader::CanHandleThisFile(File const& file)
{
    return TryToDetermineFileType(file) == AudioFileFormats::MP3Type;
}

std::unique_ptr<AudioFileReader> MP3FileReader::CreateReaderFor(File const& file)
{
    if (!CanHandleThisFile(file))
        return nullptr;
    return std::make_unique<MP3FileReader>(file);
}

StringArray const& MP3FileReader::GetListOfPossibleExtensions()
{
    static StringArray const extensions = [] {
        StringArray all = AudioFileFormats::MP3Extensions();
        for (String const& extension : AudioFileFormats::MPEGAudioExtensions())
            all.PushBack(extension);
        return all;
    }();
    return extensions;
}

void MP3FileReader::skipID3()
{
    InputStream& in = *streamInput;
    long long const start = in.GetPosition();
    unsigned char header[10];
    // "ID3", major version, revision, flags, then the size as four 7-bit bytes.
    bool const isTag = in.Read(header, sizeof(header)) == sizeof(header) && header[0] == 'I' && header[1] == 'D' &&
                       header[2] == '3' && header[4] != 0xFF && header[6] < 0x80 && header[7] < 0x80 &&
                       header[8] < 0x80 && header[9] < 0x80;
    if (!isTag)
    {
        in.SetPosition(start);
        return;
    }
    long long const size = (static_cast<long long>(header[6]) << 21) | (header[7] << 14) | (header[8] << 7) | header[9];
    in.SetPosition(start + 10 + size);
}

bool MP3FileReader::readNextBlock()
{
    for (int attempt = 0; attempt < MaxBlockAttempts; ++attempt)
    {
        int samplesDone = 0;
        int const result = stream->decodeNextBlock(decodedData[0], decodedData[1], samplesDone);
        if (result <= 0)
        {
            // A frame cut short (the file ends inside it, or shrank since it was opened) is
            // not the file's audio: none of it is delivered, now or by a later read.
            bool const whole = result == 0 && !stream->wasFrameCutShort();
            decodedStart = 0;
            decodedEnd = whole ? samplesDone : 0;
            decodedChannels = stream->getFrame().numChannels;
            return whole;
        }
    }
    return false;
}

MP3FileReader::FrameWalk MP3FileReader::countFrames(long long audioStart)
{
    InputStream& in = *streamInput;
    long long const resumeAt = in.GetPosition();
    int const headersFound = stream->getHeaderCount();

    in.SetPosition(audioStart);
    stream->setHeaderCount(0);
    FrameWalk walk;
    // A tag frame holds no audio: it is neither counted nor kept in the table, and the
    // decoder, which counted its header, counts one less.
    int tagHeaders = 0;
    // Free-format frames are measured where the decoder measures them: where they follow
    // no free-format frame or follow junk.
    int freeFormatBytes = -1;
    for (bool first = true;; first = false)
    {
        int const distance = stream->scanForNextFrameHeader();
        if (distance < 0)
            break;
        long long const header = in.GetPosition() + distance;
        if (first)
        {
            MP3Decoder::VBRTagData tag;
            long long const tagEnd = stream->findVbrTagFrameEnd(header, tag);
            if (tagEnd >= 0)
            {
                tagHeaders = 1;
                stream->setHeaderCount(0);
                in.SetPosition(tagEnd);
                continue;
            }
        }
        in.SetPosition(header);
        MP3Decoder::MP3Frame frame;
        frame.decodeHeader(static_cast<unsigned int>(in.ReadIntBigEndian()));
        int bytes = frame.frameSize;
        if (bytes == 0)
        {
            if (freeFormatBytes < 0 || distance > 0)
                freeFormatBytes = stream->measureFreeFormatFrame(frame);
            bytes = freeFormatBytes + frame.paddingBytes();
        }
        else
        {
            freeFormatBytes = -1;
        }
        long long const frameEnd = header + 4 + std::max(0, bytes);
        // A frame cut short by the end of the file holds no audio of its own.
        if (frameEnd > in.GetTotalLength())
            break;
        ++walk.frames;
        walk.numChannels = std::max(walk.numChannels, frame.numChannels);
        in.SetPosition(frameEnd);
    }

    in.SetPosition(resumeAt);
    stream->setHeaderCount(headersFound - tagHeaders);
    return walk;
}

bool MP3FileReader::seek(unsigned long long sample)
{
    // Decoding starts at least two frames early, and far enough back in bytes that the
    // bit reservoir of those frames lies in what is decoded.
    int constexpr reservoirReach = 2 * MP3Decoder::MP3Stream::BufferReserve;
    auto const& positions = stream->getFramePositions();
    if (positions.empty())
        return false;
    unsigned long long const frame = sample / static_cast<unsigned long long>(samplesPerFrame);
    unsigned long long const earliest = frame >= 2 ? frame - 2 : 0;
    std::size_t entry = std::min<std::size_t>(earliest / 4, positions.size() - 1);
    long long const reach = positions[entry] - reservoirReach;
    while (entry > 0 && positions[entry] > reach)
        --entry;

    int const startFrame = static_cast<int>(4 * entry);
    streamInput->SetPosition(positions[entry]);
    stream->setHeaderCount(startFrame);
    stream->reset();
    decodedStart = decodedEnd = 0;

    unsigned long long toSkip = sample - static_cast<unsigned long long>(startFrame) * samplesPerFrame;
    while (toSkip > 0)
    {
        if (!readNextBlock())
            return false;
        auto const available = static_cast<unsigned long long>(decodedEnd - decodedStart);
        unsigned long long const skipped = std::min(available, toSkip);
        decodedStart += static_cast<int>(skipped);
        toSkip -= skipped;
    }
    return true;
}

bool MP3FileReader::readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile)
{
    if (stream == nullptr)
        return false;
    // Each read takes its bytes from the file as it is then: one that has lost frames
    // since the last read fails instead of delivering what the buffer still held.
    streamInput->Discard();
    int* const left = destSamples[0];
    int* const right = metadata.numChannels == 2 ? destSamples[1] : nullptr;
    unsigned long long written = 0;

    bool ok = true;
    if (static_cast<long long>(startSampleInFile) != currentPosition)
    {
        ok = seek(startSampleInFile);
        currentPosition = ok ? static_cast<long long>(startSampleInFile) : -1;
    }

    while (ok && written < numSamples)
    {
        // The audio ends with the frames counted at opening: a last frame that the file holds
        // only in part is left out, even where the bit reservoir has all it needs.
        long long const remaining = metadata.lengthInSamples - currentPosition;
        if (remaining <= 0 || (decodedStart >= decodedEnd && !readNextBlock()))
        {
            ok = false;
            break;
        }
        int const count = static_cast<int>(std::min({static_cast<unsigned long long>(decodedEnd - decodedStart),
                                                     numSamples - written, static_cast<unsigned long long>(remaining)}));
        // Float samples travel as their bit patterns.
        if (left != nullptr)
            std::memcpy(left + written, decodedData[0] + decodedStart, count * sizeof(float));
        // A mono frame of a two-channel stream gives both channels the same samples.
        if (right != nullptr)
            std::memcpy(right + written, decodedData[decodedChannels == 2 ? 1 : 0] + decodedStart,
                        count * sizeof(float));
        written += static_cast<unsigned long long>(count);
        decodedStart += count;
        currentPosition += count;
    }
    if (ok)
        return true;

    // Past the end of the audio: the rest is silence.
    for (int* destination : {left, right})
        if (destination != nullptr)
            std::fill(destination + written, destination + numSamples, 0);
    return false;
}

} // namespace zet
