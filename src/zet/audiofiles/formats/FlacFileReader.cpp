/*
 * Reads native FLAC through libFLAC's stream decoder, which pulls bytes from the reader's
 * InputStream through static callbacks and copies each decoded frame into a per-channel buffer.
 * The constructor scans the frames first, then opens the decoder through the metadata blocks, and
 * fills the metadata only when no frame changes format and the frames counted reach the header's
 * total. readStretches walks the requested range frame by frame, using the frame held, decoding
 * the next one, or seeking. readSamples and ReadPackedFrames pass it lambdas that turn the planar
 * 32-bit samples into left-justified integers or packed little-endian bytes. Built without
 * ZET_HAVE_FLAC, every read fails and no metadata is set.
 */
#include "zet/audiofiles/formats/FlacFileReader.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/formats/FlacFrameScanner.h"

#include <algorithm>
#include <cstring>

#if defined(ZET_HAVE_FLAC)
#include <FLAC/stream_decoder.h>
#endif

namespace zet
{

bool FlacFileReader::IsFlacStream(InputStream& input)
{
    long long const start = FlacFrameScanner::StreamStart(input);
    char marker[4] = {};
    // The marker is looked for where FlacFrameScanner::StreamStart puts the stream's start, not
    // necessarily at byte 0.
    bool const isFlac = input.SetPosition(start) && input.ReadFully(marker, 4) == 4 && std::memcmp(marker, "fLaC", 4) == 0;
    // The position goes back to 0 whatever the outcome, so whatever reads the stream next starts
    // from its beginning.
    input.SetPosition(0);
    return isFlac;
}

#if defined(ZET_HAVE_FLAC)

namespace
{
String describe(FlacFrameScanner::FormatChange const& change)
{
    using Field = FlacFrameScanner::FormatChange::Field;
    // For example, "its sample rate changes from 44100 to 48000 Hz at sample 4096" once the
    // matching case adds its unit and position.
    String const fromTo = " changes from " + String(change.from) + " to " + String(change.to);
    String const at = " at sample " + String(change.atSample);
    switch (change.field)
    {
    case Field::sampleRate:
        return "its sample rate" + fromTo + " Hz" + at;
    case Field::bitsPerSample:
        return "its bit depth" + fromTo + " bits" + at;
    case Field::channels:
        return "its channel count" + fromTo + " channels" + at;
    }
    // Reached only for a field value outside the enumerators, giving an empty description.
    return {};
}
} // namespace

/** libFLAC's stream decoder over an InputStream of ours, holding the last frame decoded. */
class FlacFileReader::Decoder
{
public:
    // FLAC__stream_decoder_new may return null; opened is then false and the destructor skips the
    // delete.
    explicit Decoder(InputStream& input_) : input(input_), handle(FLAC__stream_decoder_new())
    {
        // libFLAC reads from the current position, and the frame scan in the constructor has moved
        // it.
        input.SetPosition(0);
        // this is handed to libFLAC as client data for every callback, which is why the type can
        // be neither copied nor assigned. Opening also needs a STREAMINFO block and no error
        // callback during the metadata.
        opened = handle != nullptr &&
                 FLAC__stream_decoder_init_stream(handle, read, seek, tell, length, eof, write, metadata, error,
                                                  this) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
                 FLAC__stream_decoder_process_until_end_of_metadata(handle) && hasStreamInfo && !failed;
    }
    Decoder(Decoder const&) = delete;
    Decoder& operator=(Decoder const&) = delete;
    ~Decoder()
    {
        if (handle != nullptr)
            FLAC__stream_decoder_delete(handle);
    }

    bool IsOpen() const { return opened; }

    /** Decodes the frame after the one held; false at the stream's end or where it fails. */
    bool Next()
    {
        // Zeroing frameLength first lets a call that decodes no frame, such as one at the end of
        // the stream, be told from one that does.
        long long const expected = nextSample;
        frameLength = 0;
        // failed is tested again afterwards because the error and write callbacks set it while the
        // frame is processed.
        if (failed || !FLAC__stream_decoder_process_single(handle) || failed || frameLength == 0)
            return false;
        // A frame lost to a sync search leaves a gap.
        return frameStart == expected;
    }

    /** Decodes from sample on: the frame held starts there. */
    bool Seek(long long sample)
    {
        frameLength = 0;
        // Success needs the write callback to have delivered a frame that starts exactly at
        // sample.
        if (!failed && FLAC__stream_decoder_seek_absolute(handle, static_cast<FLAC__uint64>(sample)) && !failed &&
            frameLength > 0 && frameStart == sample)
            return true;
        // Without a total (a stream written into a pipe) libFLAC may not seek: decoded from
        // the start instead.
        failed = false;
        if (!rewind())
            return false;
        // Decodes forward until the held frame contains sample: with 4096-frame blocks and sample
        // 10000 it stops at the frame covering 8192 to 12288.
        while (frameStart + frameLength <= sample)
            if (!Next())
                return false;
        return true;
    }

    /** Counts the frames by decoding to the end; -1 where the stream fails. The decoder is
        back at the first frame. */
    long long CountByDecoding()
    {
        // Starting from 0 makes the first frame's start check against counted meaningful.
        frameStart = 0;
        frameLength = 0;
        long long counted = 0;
        for (;;)
        {
            frameLength = 0;
            if (!FLAC__stream_decoder_process_single(handle) || failed)
                return -1;
            // A frame that does not start where the previous one ended means frames were skipped,
            // so the count cannot be trusted.
            if (frameLength > 0 && frameStart != counted)
                return -1;
            counted += frameLength;
            // The end-of-stream state is checked after the call, so the last frame's length has
            // already been added.
            if (FLAC__stream_decoder_get_state(handle) == FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
        }
        // Rewinding leaves the decoder where Next expects it, before the first frame.
        return rewind() ? counted : -1;
    }

    InputStream& input;
    FLAC__StreamDecoder* handle;
    bool opened = false;
    bool failed = false;
    bool hasStreamInfo = false;
    unsigned int sampleRate = 0;
    unsigned int channels = 0;
    unsigned int bitsPerSample = 0;
    unsigned long long totalSamples = 0;
    /** The frame held: its first sample's number, its length and each channel's samples,
        channel after channel, capacity apart. */
    long long frameStart = 0;
    long long frameLength = 0;
    /** The first sample of the frame that the decoder decodes next. */
    long long nextSample = 0;
    // Planar: channel c's samples start at c * capacity, whatever the current frame's length.
    std::vector<FLAC__int32> samples;
    // Only grows, to the largest block size seen, so the buffer is not shrunk and regrown between
    // frames of different sizes.
    std::size_t capacity = 0;

private:
    /** Back to the first frame. */
    bool rewind()
    {
        frameStart = 0;
        frameLength = 0;
        nextSample = 0;
        // After the reset the metadata are decoded again; the metadata callback rewrites the
        // stream information with the same values.
        return FLAC__stream_decoder_reset(handle) && FLAC__stream_decoder_process_until_end_of_metadata(handle) &&
               !failed;
    }

    static Decoder& of(void* data) { return *static_cast<Decoder*>(data); }

    static FLAC__StreamDecoderReadStatus read(FLAC__StreamDecoder const*, FLAC__byte buffer[], std::size_t* bytes,
                                              void* data)
    {
        // A failed read counts as zero bytes.
        long long const got = of(data).input.ReadFully(buffer, static_cast<long long>(*bytes));
        *bytes = got > 0 ? static_cast<std::size_t>(got) : 0;
        // Zero bytes is reported as the end of the stream, not as an error.
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seek(FLAC__StreamDecoder const*, FLAC__uint64 offset, void* data)
    {
        return of(data).input.SetPosition(static_cast<long long>(offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                          : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell(FLAC__StreamDecoder const*, FLAC__uint64* offset, void* data)
    {
        *offset = static_cast<FLAC__uint64>(of(data).input.GetPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length(FLAC__StreamDecoder const*, FLAC__uint64* bytes, void* data)
    {
        *bytes = static_cast<FLAC__uint64>(of(data).input.GetTotalLength());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof(FLAC__StreamDecoder const*, void* data)
    {
        InputStream& input = of(data).input;
        // At or past the stream's total length counts as the end.
        return input.GetPosition() >= input.GetTotalLength();
    }

    static FLAC__StreamDecoderWriteStatus write(FLAC__StreamDecoder const*, FLAC__Frame const* frame,
                                                FLAC__int32 const* const buffer[], void* data)
    {
        Decoder& decoder = of(data);
        FLAC__FrameHeader const& header = frame->header;
        // Every frame as the stream information describes the stream: a frame of another
        // format would be read wrong.
        if (header.channels != decoder.channels || header.bits_per_sample != decoder.bitsPerSample ||
            header.sample_rate != decoder.sampleRate)
        {
            // The abort stops libFLAC, and failed makes Next, Seek and CountByDecoding report
            // failure.
            decoder.failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // A frame numbered by frames, not samples, is placed right after the frame held; after a
        // rewind that is 0.
        decoder.frameStart = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                                 ? static_cast<long long>(header.number.sample_number)
                                 : decoder.frameStart + decoder.frameLength;
        decoder.frameLength = header.blocksize;
        decoder.nextSample = decoder.frameStart + decoder.frameLength;
        // With capacity at 4096 and two channels, a 1152-frame block keeps the 8192-sample buffer;
        // only its first 1152 samples per channel are written.
        decoder.capacity = std::max<std::size_t>(decoder.capacity, header.blocksize);
        decoder.samples.resize(decoder.capacity * decoder.channels);
        for (unsigned int channel = 0; channel < decoder.channels; ++channel)
            std::memcpy(decoder.samples.data() + channel * decoder.capacity, buffer[channel],
                        header.blocksize * sizeof(FLAC__int32));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void metadata(FLAC__StreamDecoder const*, FLAC__StreamMetadata const* block, void* data)
    {
        Decoder& decoder = of(data);
        // Only STREAMINFO matters; every other metadata block is ignored.
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;
        FLAC__StreamMetadata_StreamInfo const& info = block->data.stream_info;
        decoder.hasStreamInfo = true;
        decoder.sampleRate = info.sample_rate;
        decoder.channels = info.channels;
        decoder.bitsPerSample = info.bits_per_sample;
        decoder.totalSamples = info.total_samples;
    }

    // Any decoder error, including a lost sync, marks the decoder failed; it is cleared only by
    // Seek's fallback.
    static void error(FLAC__StreamDecoder const*, FLAC__StreamDecoderErrorStatus, void* data) { of(data).failed = true; }
};

bool FlacFileReader::IsAvailable() noexcept
{
    // This is the build with ZET_HAVE_FLAC.
    return true;
}

FlacFileReader::FlacFileReader(std::unique_ptr<FileReader> input_) : AudioFileReader(std::move(input_))
{
    // Set even when the stream is not taken, so an invalid reader still names its format.
    metadata.formatName = AudioFileFormats::FlacType;
    // The frames are counted from the stream, by their headers and checksums where the
    // scan vouches for every byte, by decoding them otherwise.
    FlacFrameScanner::Scan const scan = FlacFrameScanner::ScanFrames(*input);
    std::optional<long long> const& scanned = scan.frames;
    decoder = std::make_unique<Decoder>(*input);
    // A decoder that did not open leaves rate and channels at 0, which makes the reader invalid.
    if (!decoder->IsOpen())
        return;
    // 0 when STREAMINFO gives no total, so any count that does not fail passes the check below.
    auto const announced = static_cast<long long>(decoder->totalSamples);
    if (scan.formatChange.has_value())
    {
        formatChange = describe(*scan.formatChange);
        metadata.sampleRate = decoder->sampleRate;
        metadata.numChannels = static_cast<int>(decoder->channels);
        metadata.bitsPerSample = static_cast<int>(decoder->bitsPerSample);
        // The length is the header's total here, since frames past the change are not counted.
        metadata.lengthInSamples = announced;
        return;
    }
    // Decoding to the end is the fallback when the scan gives no count.
    long long const counted = scanned.has_value() ? *scanned : decoder->CountByDecoding();
    // A stream that breaks off, or ends before the frames its header counts, is a damaged copy.
    if (counted < 0 || counted < announced)
        return;
    metadata.sampleRate = decoder->sampleRate;
    metadata.numChannels = static_cast<int>(decoder->channels);
    metadata.bitsPerSample = static_cast<int>(decoder->bitsPerSample);
    metadata.lengthInSamples = counted;
}

FlacFileReader::~FlacFileReader() = default;

std::optional<SampleEncoding> FlacFileReader::GetPackedSampleEncoding() const
{
    if (metadata.bitsPerSample == 0)
        return std::nullopt;
    // Depth rounded up to whole bytes: 12 bits give 16, 20 give 24, 4 give 8.
    return SampleEncoding{(metadata.bitsPerSample + 7) / 8 * 8, false, false, false};
}

template <typename Take>
bool FlacFileReader::readStretches(unsigned long long start, unsigned long long count, Take&& take)
{
    auto const length = static_cast<unsigned long long>(metadata.lengthInSamples);
    // Written as count > length - start so that start + count cannot overflow.
    if (start > length || count > length - start)
        return false;
    for (unsigned long long done = 0; done < count;)
    {
        auto const at = static_cast<long long>(start + done);
        // A frame already held is reused, so reads of consecutive small ranges do not decode it
        // again.
        bool const held = at >= decoder->frameStart && at < decoder->frameStart + decoder->frameLength;
        // The sample right after the held frame is decoded in sequence; any other position needs a
        // seek.
        if (!held && !(at == decoder->nextSample ? decoder->Next() : decoder->Seek(at)))
            return false;
        long long const from = at - decoder->frameStart;
        // The stretch ends at the frame's end: in a frame covering 4096 to 8192, a read at 5000
        // takes from 904 and at most 3192 frames.
        auto const n = std::min<unsigned long long>(count - done, static_cast<unsigned long long>(decoder->frameLength - from));
        take(decoder->samples.data(), decoder->capacity, static_cast<std::size_t>(from), done, n);
        done += n;
    }
    return true;
}

bool FlacFileReader::readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile)
{
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const length = static_cast<unsigned long long>(metadata.lengthInSamples);
    unsigned long long const available =
        startSampleInFile < length ? std::min(numSamples, length - startSampleInFile) : 0;
    // A 16-bit stream shifts by 16, a 24-bit one by 8, putting the sample's top bit in bit 31.
    int const shift = 32 - metadata.bitsPerSample;
    bool const read = readStretches(
        startSampleInFile, available,
        [&](FLAC__int32 const* samples, std::size_t capacity, std::size_t from, unsigned long long done,
            unsigned long long n) {
            for (unsigned int channel = 0; channel < numChannels; ++channel)
            {
                int* dest = destSamples[channel];
                if (dest == nullptr)
                    continue;
                FLAC__int32 const* source = samples + channel * capacity + from;
                for (unsigned long long i = 0; i < n; ++i)
                    dest[done + i] = static_cast<int>(static_cast<unsigned int>(source[i]) << shift);
            }
        });
    // Frames past the end, and those a failed read did not reach, are zeros.
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        if (destSamples[channel] != nullptr)
            std::fill(destSamples[channel] + (read ? available : 0), destSamples[channel] + numSamples, 0);
    return read;
}

bool FlacFileReader::ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame)
{
    if (!GetPackedSampleEncoding().has_value())
        return false;
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    int const bytesPerSample = GetPackedSampleEncoding()->GetBytesPerSample();
    // Left-justified, as the top bytes of a 32-bit integer.
    int const shift = 32 - metadata.bitsPerSample;
    // With 2 bytes per sample, dropped is 16, so bytes 0 and 1 take bits 16 to 23 and 24 to 31:
    // the top bytes, low byte first.
    int const dropped = 32 - 8 * bytesPerSample;
    auto* const out = reinterpret_cast<unsigned char*>(dest);
    return readStretches(startFrame, numFrames,
                         [&](FLAC__int32 const* samples, std::size_t capacity, std::size_t from,
                             unsigned long long done, unsigned long long n) {
                             for (unsigned int channel = 0; channel < numChannels; ++channel)
                             {
                                 FLAC__int32 const* source = samples + channel * capacity + from;
                                 // The output is interleaved: the frame done of this stretch,
                                 // channel channel, each sample bytesPerSample wide.
                                 unsigned char* at = out + (done * numChannels + channel) * bytesPerSample;
                                 for (unsigned long long i = 0; i < n; ++i, at += numChannels * bytesPerSample)
                                 {
                                     unsigned int const value = static_cast<unsigned int>(source[i]) << shift;
                                     for (int b = 0; b < bytesPerSample; ++b)
                                         at[b] = static_cast<unsigned char>(value >> (dropped + 8 * b));
                                 }
                             }
                         });
}

#else

// Empty, but defined, so that the unique_ptr member can be destroyed in a build without libFLAC.
class FlacFileReader::Decoder
{
};

bool FlacFileReader::IsAvailable() noexcept
{
    return false;
}

// Leaves the metadata at 0, so the reader is invalid.
FlacFileReader::FlacFileReader(std::unique_ptr<FileReader> input_) : AudioFileReader(std::move(input_)) {}

FlacFileReader::~FlacFileReader() = default;

std::optional<SampleEncoding> FlacFileReader::GetPackedSampleEncoding() const
{
    return std::nullopt;
}

bool FlacFileReader::readSamples(int**, unsigned long long, unsigned long long)
{
    return false;
}

bool FlacFileReader::ReadPackedFrames(char*, unsigned long long, unsigned long long)
{
    return false;
}

#endif

} // namespace zet
