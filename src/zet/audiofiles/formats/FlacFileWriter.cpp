#include "zet/audiofiles/formats/FlacFileWriter.h"

#if defined(ZET_HAVE_FLAC)

#include "zet/audiofiles/AudioFileFormats.h"

#include <FLAC/format.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>

namespace zet
{
namespace
{
/** Frames interleaved and handed to the encoder at a time, which bounds the scratch. */
constexpr unsigned long long framesPerWrite = 8192;
/** Block ends kept for a cut back: far more than a block of the split spans. */
constexpr std::size_t blockEndsKept = 64;
// Where the stream information keeps what the end of the file changes: "fLaC", a block
// header, then the block sizes, the frame sizes (3 bytes each), rate, channels, bits and
// the total of frames (its top 4 bits in the low half of the byte at 21), and the signature.
constexpr unsigned long long frameSizesAt = 12;
constexpr unsigned long long totalAt = 21;
constexpr unsigned long long signatureAt = 26;
constexpr int compressionLevel = 5;
} // namespace

class FlacFileWriter::Encoder
{
public:
    Encoder() : handle(FLAC__stream_encoder_new()) {}
    Encoder(Encoder const&) = delete;
    Encoder& operator=(Encoder const&) = delete;
    ~Encoder()
    {
        if (handle != nullptr)
            FLAC__stream_encoder_delete(handle);
    }

    static FlacFileWriter& writerOf(void* data) { return *static_cast<FlacFileWriter*>(data); }

    static FLAC__StreamEncoderWriteStatus write(FLAC__StreamEncoder const*, FLAC__byte const buffer[],
                                                std::size_t bytes, unsigned int samples, unsigned int, void* data)
    {
        FlacFileWriter& writer = writerOf(data);
        if (writer.discarding)
            return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
        FileWriter& out = *writer.output;
        unsigned long long const before = out.GetPosition();
        if (!out.Write(buffer, static_cast<unsigned long>(bytes)))
        {
            writer.ioFailed = true;
            // A frame that went in part is taken back: the file ends with whole frames.
            if (before - writer.startPosition >= writer.encodedLength)
            {
                out.Truncate(before);
                out.SetPosition(before);
            }
            return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
        }
        unsigned long long const end = out.GetPosition() - writer.startPosition;
        writer.encodedLength = std::max(writer.encodedLength, end);
        // The encoder hands over each frame in one piece, metadata without samples.
        if (samples > 0)
            writer.noteFrameWritten(samples, end);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }

    static FLAC__StreamEncoderSeekStatus seek(FLAC__StreamEncoder const*, FLAC__uint64 offset, void* data)
    {
        FlacFileWriter& writer = writerOf(data);
        if (writer.discarding)
            return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        if (writer.output->SetPosition(writer.startPosition + offset))
            return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
        writer.ioFailed = true;
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamEncoderTellStatus tell(FLAC__StreamEncoder const*, FLAC__uint64* offset, void* data)
    {
        FlacFileWriter& writer = writerOf(data);
        *offset = writer.output->GetPosition() - writer.startPosition;
        return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
    }

    FLAC__StreamEncoder* handle;
};

std::unique_ptr<AudioFileWriter> FlacFileWriter::CreateWriterFor(File const& file, double sampleRate,
                                                                 unsigned int numChannels, int bitsPerSample,
                                                                 bool overwrite, bool isFloatingPoint,
                                                                 File::TrashNotice const& movedToTrash,
                                                                 Companding companding)
{
    if (companding != Companding::none)
        ZET_THROW("A-law and mu-law samples cannot be written to file " + file.GetFullPathName().Quoted('"'));
    if (isFloatingPoint || bitsPerSample < static_cast<int>(FLAC__MIN_BITS_PER_SAMPLE) ||
        bitsPerSample > static_cast<int>(FLAC__MAX_BITS_PER_SAMPLE))
        ZET_THROW("Invalid bits depth : " + String(bitsPerSample));
    // The stream information stores the rate in 20 bits.
    if (sampleRate != std::floor(sampleRate) || sampleRate < 1 || sampleRate > FLAC__MAX_SAMPLE_RATE)
        ZET_THROW(invalidSampleRate(sampleRate));
    if (!prepareOutputFile(file, sampleRate, overwrite, movedToTrash))
        return nullptr;
    return keepIfStarted(std::make_unique<FlacFileWriter>(file, sampleRate, numChannels, bitsPerSample));
}

FlacFileWriter::FlacFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample)
    : AudioFileWriter(file), encoder(std::make_unique<Encoder>()), startPosition(output->GetPosition()),
      signature(bitsPerSample)
{
    metadata.formatName = AudioFileFormats::FlacType;
    metadata.sampleRate = sampleRate;
    metadata.numChannels = static_cast<int>(numChannels);
    metadata.bitsPerSample = bitsPerSample;
    auto const rate = static_cast<unsigned int>(sampleRate);
    FLAC__StreamEncoder* const handle = encoder->handle;
    // Within the subset that every decoder plays where depth and rate allow: depths that
    // the frame header names, rates that it stores.
    bool const subset = (bitsPerSample % 4 == 0 && bitsPerSample >= 8 && bitsPerSample <= 24) &&
                        FLAC__format_sample_rate_is_subset(rate);
    bool const configured =
        handle != nullptr && FLAC__stream_encoder_set_channels(handle, numChannels) &&
        FLAC__stream_encoder_set_bits_per_sample(handle, static_cast<unsigned int>(bitsPerSample)) &&
        FLAC__stream_encoder_set_sample_rate(handle, rate) &&
        FLAC__stream_encoder_set_compression_level(handle, compressionLevel) &&
        FLAC__stream_encoder_set_blocksize(handle, BlockSize) &&
        FLAC__stream_encoder_set_streamable_subset(handle, subset);
    if (!configured || FLAC__stream_encoder_init_stream(handle, Encoder::write, Encoder::seek, Encoder::tell, nullptr,
                                                        this) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        // The file is this writer's own, and holds nothing.
        discarding = true;
        output->CloseAndRemove();
        ZET_THROW("Error writing file " + file.GetFullPathName().Quoted('"'));
    }
    framesStart = encodedLength;
    // A header that did not reach the disk leaves nothing worth keeping.
    failed = ioFailed;
}

FlacFileWriter::~FlacFileWriter()
{
    // Here, while the output and the fields the encoder's callbacks use still exist.
    Finish();
    discarding = true;
    encoder.reset();
}

std::optional<SampleEncoding> FlacFileWriter::GetPackedSampleEncoding() const
{
    return SampleEncoding{(metadata.bitsPerSample + 7) / 8 * 8, false, false, false};
}

bool FlacFileWriter::writeSamples(int const** samples, unsigned long long numSamples)
{
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    int const shift = 32 - metadata.bitsPerSample;
    for (unsigned long long done = 0; done < numSamples;)
    {
        unsigned long long const count = std::min(framesPerWrite, numSamples - done);
        interleaved.resize(static_cast<std::size_t>(count * numChannels));
        for (unsigned int channel = 0; channel < numChannels; ++channel)
            for (unsigned long long frame = 0; frame < count; ++frame)
                interleaved[frame * numChannels + channel] = samples[channel][done + frame] >> shift;
        if (!encode(interleaved.data(), count))
            return false;
        done += count;
    }
    return true;
}

bool FlacFileWriter::writePackedFrames(char const* frames, unsigned long long numSamples)
{
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    int const bytesPerSample = GetPackedSampleEncoding()->GetBytesPerSample();
    int const dropped = 32 - 8 * bytesPerSample;
    int const shift = 32 - metadata.bitsPerSample;
    auto const* bytes = reinterpret_cast<unsigned char const*>(frames);
    for (unsigned long long done = 0; done < numSamples;)
    {
        unsigned long long const count = std::min(framesPerWrite, numSamples - done);
        interleaved.resize(static_cast<std::size_t>(count * numChannels));
        for (auto& sample : interleaved)
        {
            unsigned int value = 0;
            for (int b = 0; b < bytesPerSample; ++b)
                value |= static_cast<unsigned int>(*bytes++) << (dropped + 8 * b);
            // Left-justified in 32 bits, then right-justified with its sign.
            sample = static_cast<std::int32_t>(value) >> shift;
        }
        if (!encode(interleaved.data(), count))
            return false;
        done += count;
    }
    return true;
}

bool FlacFileWriter::encode(std::int32_t const* frames, unsigned long long numSamples)
{
    if (!isWritable())
        return false;
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    for (unsigned long long done = 0; done < numSamples;)
    {
        // In pieces that end where blocks end, to keep the signature there.
        auto const length = static_cast<unsigned long long>(metadata.lengthInSamples);
        unsigned long long const count = std::min(numSamples - done, BlockSize - length % BlockSize);
        std::int32_t const* piece = frames + done * numChannels;
        signature.Update(piece, count * numChannels);
        if (!FLAC__stream_encoder_process_interleaved(encoder->handle, piece, static_cast<unsigned int>(count)) ||
            ioFailed)
            return refuseFromNow();
        metadata.lengthInSamples += static_cast<long long>(count);
        if ((length + count) % BlockSize == 0)
        {
            blockEnds.push_back({length + count, std::nullopt, signature});
            if (blockEnds.size() > blockEndsKept)
                blockEnds.pop_front();
        }
        done += count;
    }
    return true;
}

void FlacFileWriter::noteFrameWritten(unsigned int frames, unsigned long long bytes)
{
    framesEncoded += frames;
    for (auto end = blockEnds.rbegin(); end != blockEnds.rend(); ++end)
        if (end->frames == framesEncoded)
        {
            end->bytes = bytes;
            break;
        }
}

bool FlacFileWriter::finishEncoder(bool discard)
{
    if (encoderFinished)
        return true;
    encoderFinished = true;
    discarding = discard;
    bool const finished = FLAC__stream_encoder_finish(encoder->handle) != 0;
    discarding = false;
    return finished && !ioFailed;
}

bool FlacFileWriter::completeFile()
{
    // A writer that lost frames leaves its total unknown, until a cut back counts them.
    return finishEncoder(failed) && !failed;
}

unsigned long long FlacFileWriter::GetCutPointWithin(unsigned long long numFrames) const
{
    unsigned long long const kept = AudioFileWriter::GetCutPointWithin(numFrames);
    if (kept == static_cast<unsigned long long>(metadata.lengthInSamples) && !failed)
        return kept;
    // A block that the encoder holds still reaches the file when it finishes, unless
    // writing failed.
    unsigned long long cut = 0;
    for (auto const& end : blockEnds)
        if (end.frames <= kept && (end.bytes.has_value() || (!failed && !encoderFinished)))
            cut = end.frames;
    return cut;
}

bool FlacFileWriter::completeFileAt(unsigned long long numFrames)
{
    bool const flushed = finishEncoder(failed);
    ioFailed = false;
    if (numFrames == static_cast<unsigned long long>(metadata.lengthInSamples) && flushed && !failed)
        return writeStreamInfo(numFrames, signature);
    unsigned long long cutAt = framesStart;
    FlacSignature kept(metadata.bitsPerSample);
    if (numFrames > 0)
    {
        auto const end = std::find_if(blockEnds.begin(), blockEnds.end(),
                                      [&](BlockEnd const& e) { return e.frames == numFrames && e.bytes.has_value(); });
        if (end == blockEnds.end())
            return false;
        cutAt = *end->bytes;
        kept = end->signature;
    }
    metadata.lengthInSamples = static_cast<long long>(numFrames);
    encodedLength = cutAt;
    bool const cut = output->Truncate(startPosition + cutAt);
    return writeStreamInfo(numFrames, kept) && cut;
}

bool FlacFileWriter::writeStreamInfo(unsigned long long total, FlacSignature const& samplesSignature)
{
    // The total's top four bits share their byte with the depth's lowest four.
    auto const depthAndTotal =
        static_cast<unsigned char>(((metadata.bitsPerSample - 1) & 0x0F) << 4 | ((total >> 32) & 0x0F));
    unsigned char const totalBytes[] = {depthAndTotal, static_cast<unsigned char>(total >> 24),
                                        static_cast<unsigned char>(total >> 16), static_cast<unsigned char>(total >> 8),
                                        static_cast<unsigned char>(total)};
    // Frame sizes unknown: a cut leaves other smallest and largest frames than the encoder saw.
    unsigned char const noFrameSizes[6] = {};
    auto const digest = samplesSignature.Digest();
    return output->WriteAt(startPosition + frameSizesAt, noFrameSizes, sizeof noFrameSizes) &&
           output->WriteAt(startPosition + totalAt, totalBytes, sizeof totalBytes) &&
           output->WriteAt(startPosition + signatureAt, digest.data(), static_cast<unsigned long>(digest.size()));
}

bool FlacFileWriter::closeFile()
{
    discarding = true;
    encoder.reset();
    return output->Close();
}

} // namespace zet

#endif
