#include "zet/audiofiles/formats/SoundFileWriter.h"

#if defined(ZET_HAVE_SNDFILE)

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/HeaderBytes.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdio>

namespace zet
{
namespace
{
/** Frames interleaved and handed to the encoder at a time, which bounds the scratch. */
constexpr unsigned long long framesPerWrite = 8192;

// Where FLAC's stream information keeps what a cut back changes: "fLaC", a block header,
// then the block sizes, frame sizes, rate, channels, bits and the total of frames (its top
// 4 bits in the low half of the byte at 21), and the MD5 signature of the samples.
constexpr unsigned long long flacBlockSizeAt = 8;
constexpr unsigned long long flacTotalAt = 21;
constexpr unsigned long long flacSignatureAt = 26;
constexpr unsigned char flacSyncByte = 0xFF;
constexpr unsigned char flacFixedBlockSizeSync = 0xF8;
// FLAC frames whose ends are kept for a cut back: far more than the largest block of the
// split holds, in frames of 192 samples or more.
constexpr std::size_t flacFrameEndsKept = 1024;
// CAF's data chunk: its 64-bit size, then an edit count of 4 bytes before the samples.
constexpr unsigned long long cafEditCountSize = 4;
constexpr unsigned long long cafDataFieldsSize = 8 + cafEditCountSize;
// A Wave64 chunk starts with its 16-byte GUID and its 64-bit size, that header included.
constexpr unsigned long long wave64ChunkHeaderSize = 24;
constexpr unsigned long long wave64SizeAt = 16;

struct Container
{
    StringArray const& (*extensions)();
    int format;
    char const* formatName;
    char const* defaultExtension;
};

Container const containers[] = {
    {AudioFileFormats::FlacExtensions, SF_FORMAT_FLAC, AudioFileFormats::FlacType, ".flac"},
    {AudioFileFormats::Wave64Extensions, SF_FORMAT_W64, AudioFileFormats::Wave64Type, ".w64"},
    {AudioFileFormats::CafExtensions, SF_FORMAT_CAF, AudioFileFormats::CafType, ".caf"},
};

Container const* containerFor(File const& file)
{
    for (auto const& container : containers)
    {
        if (file.HasOneOfTheseExtensions(container.extensions()))
            return &container;
    }
    return nullptr;
}

int sampleFormatFor(int containerFormat, int bitsPerSample, bool isFloatingPoint, Companding companding)
{
    if (companding != Companding::none)
        return bitsPerSample == 8 ? (companding == Companding::aLaw ? SF_FORMAT_ALAW : SF_FORMAT_ULAW) : 0;
    if (isFloatingPoint)
        return bitsPerSample == 32 ? SF_FORMAT_FLOAT : bitsPerSample == 64 ? SF_FORMAT_DOUBLE : 0;
    switch (bitsPerSample)
    {
    case 8:
        // Wave64 follows WAV: its 8-bit samples are unsigned.
        return containerFormat == SF_FORMAT_W64 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    case 16:
        return SF_FORMAT_PCM_16;
    case 24:
        return SF_FORMAT_PCM_24;
    case 32:
        return SF_FORMAT_PCM_32;
    default:
        return 0;
    }
}

SF_INFO infoFor(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample, bool isFloatingPoint,
                Companding companding)
{
    SF_INFO info{};
    int const containerFormat = containerFor(file)->format;
    info.format = containerFormat | sampleFormatFor(containerFormat, bitsPerSample, isFloatingPoint, companding);
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = static_cast<int>(numChannels);
    return info;
}
} // namespace

struct SoundFileWriter::VirtualFile
{
    static SoundFileWriter& writerOf(void* userData) { return *static_cast<SoundFileWriter*>(userData); }

    static sf_count_t getLength(void* userData) { return static_cast<sf_count_t>(writerOf(userData).encodedLength); }

    static sf_count_t tell(void* userData)
    {
        SoundFileWriter const& writer = writerOf(userData);
        return static_cast<sf_count_t>(writer.output->GetPosition() - writer.startPosition);
    }

    static sf_count_t seek(sf_count_t offset, int whence, void* userData)
    {
        SoundFileWriter& writer = writerOf(userData);
        sf_count_t base = 0;
        if (whence == SEEK_CUR)
            base = tell(userData);
        else if (whence == SEEK_END)
            base = getLength(userData);
        sf_count_t const target = base + offset;
        if (target < 0 || !writer.output->SetPosition(writer.startPosition + static_cast<unsigned long long>(target)))
        {
            writer.ioFailed = true;
            return -1;
        }
        return target;
    }

    /** libsndfile never reads back what it writes in these formats. */
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }

    static sf_count_t write(void const* data, sf_count_t count, void* userData)
    {
        SoundFileWriter& writer = writerOf(userData);
        FileWriter& out = *writer.output;
        unsigned long long const before = out.GetPosition();
        if (out.Write(data, static_cast<unsigned long>(count)))
            writer.noteWritten(before - writer.startPosition, static_cast<unsigned char const*>(data),
                               static_cast<unsigned long long>(count));
        else
        {
            writer.ioFailed = true;
            // An appended piece that went in part is taken back: the file ends with whole
            // encoded frames, not a cut one.
            if (before - writer.startPosition >= writer.encodedLength)
            {
                out.Truncate(before);
                out.SetPosition(before);
            }
        }
        unsigned long long const end = out.GetPosition() - writer.startPosition;
        writer.encodedLength = std::max(writer.encodedLength, end);
        return static_cast<sf_count_t>(out.GetPosition() - before);
    }
};

bool SoundFileWriter::CanWrite(File const& file)
{
    return containerFor(file) != nullptr;
}

std::unique_ptr<AudioFileWriter> SoundFileWriter::CreateWriterFor(File const& file, double sampleRate,
                                                                  unsigned int numChannels, int bitsPerSample,
                                                                  bool overwrite, bool isFloatingPoint,
                                                                  File::TrashNotice const& movedToTrash,
                                                                  Companding companding)
{
    if (!CanWrite(file))
        ZET_THROW("Cannot determine file type " + file.GetFullPathName().Quoted('"'));
    // The sample format is checked on its own: the channel count is the encoder's to refuse.
    SF_INFO const oneChannel = infoFor(file, sampleRate, 1, bitsPerSample, isFloatingPoint, companding);
    if (sf_format_check(&oneChannel) == SF_FALSE)
    {
        if (companding != Companding::none)
            ZET_THROW("A-law and mu-law samples cannot be written to file " + file.GetFullPathName().Quoted('"'));
        ZET_THROW("Invalid bits depth : " + String(bitsPerSample));
    }
    // FLAC's header stores the rate in 20 bits.
    constexpr double maxFlacRate = (1 << 20) - 1;
    if (containerFor(file)->format == SF_FORMAT_FLAC && sampleRate > maxFlacRate)
        ZET_THROW(invalidSampleRate(sampleRate));
    if (!prepareOutput(file, sampleRate, bitsPerSample, isFloatingPoint, overwrite, movedToTrash))
        return nullptr;
    return keepIfStarted(
        std::make_unique<SoundFileWriter>(file, sampleRate, numChannels, bitsPerSample, isFloatingPoint, companding));
}

SoundFileWriter::SoundFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                                 bool isFloatingPoint, Companding companding)
    : AudioFileWriter(file), startPosition(output->GetPosition())
{
    Container const& container = *containerFor(file);
    metadata.formatName = container.formatName;
    defaultExtension = container.defaultExtension;
    metadata.sampleRate = sampleRate;
    metadata.numChannels = static_cast<int>(numChannels);
    metadata.bitsPerSample = bitsPerSample;
    metadata.isFloatingPoint = isFloatingPoint;

    SF_VIRTUAL_IO callbacks{VirtualFile::getLength, VirtualFile::seek, VirtualFile::read, VirtualFile::write,
                            VirtualFile::tell};
    metadata.companding = companding;
    containerFormat = container.format;
    SF_INFO info = infoFor(file, sampleRate, numChannels, bitsPerSample, isFloatingPoint, companding);
    encoder.reset(sf_open_virtual(&callbacks, SFM_WRITE, &info, this));
    if (encoder == nullptr)
        ZET_THROW("Error writing file " + file.GetFullPathName().Quoted('"'));
    samplesEnd = encodedLength;
    claimFramesAhead();
    // A header that did not reach the disk leaves nothing worth keeping.
    failed = ioFailed;
}

SoundFileWriter::~SoundFileWriter()
{
    // Here, while the encoder, the output and the fields that the encoder's callbacks
    // write to still exist: a discarded writer was never finished, and its encoder is
    // closed here rather than among the members that end after this body.
    Finish();
    encoder.reset();
}

void SoundFileWriter::EncoderCloser::operator()(sf_private_tag* encoder) const
{
    sf_close(encoder);
}

bool SoundFileWriter::completeFile()
{
    ioFailed = false;
    // FLAC's last frame and its stream information come only when its encoder closes. The
    // other formats keep theirs open until the file is closed: a cut back has it write
    // their header for the frames kept.
    if (isFlac())
        return sf_close(encoder.release()) == 0 && !ioFailed;
    if (writeHeader())
    {
        framesInHeader = metadata.lengthInSamples;
        return true;
    }
    // The file keeps the frames that the header on disk describes.
    samplesEnd -= bytesFor(static_cast<unsigned long long>(metadata.lengthInSamples - framesInHeader));
    metadata.lengthInSamples = framesInHeader;
    return false;
}

bool SoundFileWriter::closeFile()
{
    bool const encoderClosed = encoder == nullptr || sf_close(encoder.release()) == 0;
    return encoderClosed && !ioFailed && output->Close();
}

unsigned long long SoundFileWriter::GetCutPointWithin(unsigned long long numFrames) const
{
    unsigned long long const kept = AudioFileWriter::GetCutPointWithin(numFrames);
    // A FLAC file complete with every frame needs no cut, whatever its last frame holds.
    if (!isFlac() || (isComplete() && kept == static_cast<unsigned long long>(metadata.lengthInSamples)))
        return kept;
    unsigned long long const blockSize = flacBlockSize();
    if (blockSize == 0)
        return 0;
    // The frames that the encoder still holds are not in the file yet.
    unsigned long long const wholeFrames = std::min(kept / blockSize, numFlacFrames);
    bool const endKnown = wholeFrames == 0 || wholeFrames + flacFrameEnds.size() > numFlacFrames;
    return endKnown ? wholeFrames * blockSize : 0;
}

bool SoundFileWriter::completeFileAt(unsigned long long numFrames)
{
    ioFailed = false;
    if (isFlac())
        return completeFlacAt(numFrames);
    // Cut once already, with the encoder closed: its header is not written again.
    if (encoder == nullptr)
        return false;
    // The encoder's final header takes its sizes from the file's length.
    auto const length = static_cast<unsigned long long>(metadata.lengthInSamples);
    unsigned long long const cut = samplesEnd - bytesFor(length - numFrames);
    bool const truncated = output->Truncate(startPosition + cut) && output->SetPosition(startPosition + cut);
    encodedLength = cut;
    metadata.lengthInSamples = static_cast<long long>(numFrames);
    bool const closed = sf_close(encoder.release()) == 0;
    // CAF's encoder sizes its data chunk by the samples it was given: the size field,
    // before the chunk's edit count, is set here.
    unsigned long long const samplesStart = cut - bytesFor(numFrames);
    bool const sized = containerFormat != SF_FORMAT_CAF ||
                       (output->SetPosition(startPosition + samplesStart - cafDataFieldsSize) &&
                        output->WriteInt64BigEndian(static_cast<long long>(cafEditCountSize + bytesFor(numFrames))));
    return truncated && closed && sized && !ioFailed;
}

bool SoundFileWriter::isFlac() const
{
    return containerFormat == SF_FORMAT_FLAC;
}

bool SoundFileWriter::completeFlacAt(unsigned long long numFrames)
{
    unsigned long long const blockSize = flacBlockSize();
    unsigned long long const kept = blockSize == 0 ? 0 : numFrames / blockSize;
    unsigned long long const cut =
        kept > 0 ? flacFrameEnds[kept + flacFrameEnds.size() - numFlacFrames - 1]
        : numFlacFrames == 0 ? encodedLength
                             : flacFramesStart;
    // The encoder's last frame and its account of the samples are cut or rewritten here.
    encoder.reset();
    ioFailed = false;
    metadata.lengthInSamples = static_cast<long long>(numFrames);
    unsigned char const total[] = {
        static_cast<unsigned char>((leadingBytes[flacTotalAt] & 0xF0) | ((numFrames >> 32) & 0x0F)),
        static_cast<unsigned char>(numFrames >> 24), static_cast<unsigned char>(numFrames >> 16),
        static_cast<unsigned char>(numFrames >> 8), static_cast<unsigned char>(numFrames)};
    // All zeros: no signature, which decoders take as nothing to check.
    unsigned char const noSignature[16] = {};
    bool const cutDone = output->Truncate(startPosition + cut);
    bool const totalWritten = output->SetPosition(startPosition + flacTotalAt) && output->Write(total, sizeof total) &&
                              output->SetPosition(startPosition + flacSignatureAt) &&
                              output->Write(noSignature, sizeof noSignature);
    return cutDone && totalWritten;
}

void SoundFileWriter::noteWritten(unsigned long long offset, unsigned char const* bytes, unsigned long long count)
{
    for (unsigned long long at = offset; at < std::min<unsigned long long>(offset + count, leadingBytes.size()); ++at)
        leadingBytes[at] = bytes[at - offset];
    // The FLAC encoder hands over each frame in one piece, and no metadata block begins
    // with the frames' sync code.
    bool const appended = offset >= encodedLength;
    if (isFlac() && appended && count >= 2 && bytes[0] == flacSyncByte && bytes[1] == flacFixedBlockSizeSync)
    {
        if (numFlacFrames == 0)
            flacFramesStart = offset;
        ++numFlacFrames;
        flacFrameEnds.push_back(offset + count);
        if (flacFrameEnds.size() > flacFrameEndsKept)
            flacFrameEnds.pop_front();
    }
}

unsigned long long SoundFileWriter::flacBlockSize() const
{
    if (numFlacFrames == 0)
        return 0;
    return static_cast<unsigned long long>(leadingBytes[flacBlockSizeAt]) << 8 | leadingBytes[flacBlockSizeAt + 1];
}

bool SoundFileWriter::writeHeader()
{
    // libsndfile wrote the header when it opened the file; this brings its sizes up to date.
    sf_command(encoder.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    return !ioFailed;
}

bool SoundFileWriter::writeSamples(int const** samples, unsigned long long numSamples)
{
    unsigned int const numChannels = GetNumChannels();
    return encodeInPieces(numSamples, [&](unsigned long long first, unsigned long long count) {
        interleaved.Resize(std::max<unsigned long>(interleaved.Size(), numChannels * count));
        int* frames = interleaved.GetData();
        for (unsigned long long frame = 0; frame < count; ++frame)
            for (unsigned int channel = 0; channel < numChannels; ++channel)
                frames[frame * numChannels + channel] = samples[channel][first + frame];
        auto const wanted = static_cast<sf_count_t>(count);
        return metadata.isFloatingPoint ? sf_writef_float(encoder.get(), reinterpret_cast<float const*>(frames), wanted)
                                        : sf_writef_int(encoder.get(), frames, wanted);
    });
}

bool SoundFileWriter::writePackedFrames(char const* frames, unsigned long long numSamples)
{
    unsigned int const numChannels = GetNumChannels();
    if (metadata.companding != Companding::none)
        return encodeInPieces(numSamples, [&](unsigned long long first, unsigned long long count) {
            // The codes as they are: one byte a sample.
            sf_count_t const bytes = static_cast<sf_count_t>(count * numChannels);
            sf_count_t const written = sf_write_raw(encoder.get(), frames + first * numChannels, bytes);
            return written == bytes ? static_cast<long long>(count) : -1;
        });
    return encodeInPieces(numSamples, [&](unsigned long long first, unsigned long long count) {
        // Through aligned scratch: the frames may lie anywhere in their caller's block.
        doubles.Resize(std::max<unsigned long>(doubles.Size(), numChannels * count));
        std::memcpy(doubles.GetData(), frames + first * numChannels * sizeof(double), numChannels * count * sizeof(double));
        return sf_writef_double(encoder.get(), doubles.GetData(), static_cast<sf_count_t>(count));
    });
}

bool SoundFileWriter::encodeInPieces(unsigned long long numSamples,
                                     std::function<long long(unsigned long long, unsigned long long)> const& encode)
{
    if (!isWritable())
        return false;
    for (unsigned long long done = 0; done < numSamples;)
    {
        unsigned long long const count = std::min({framesPerWrite, numSamples - done, GetFramesBetweenHeaderUpdates()});
        keepHeaderCurrent(count);
        // A header that could not be updated takes no more frames behind it.
        if (ioFailed || encode(done, count) != static_cast<long long>(count) || ioFailed)
            return refuseFromNow();
        metadata.lengthInSamples += static_cast<long long>(count);
        samplesEnd = encodedLength;
        done += count;
    }
    return true;
}

void SoundFileWriter::keepHeaderCurrent(unsigned long long numFrames)
{
    auto const behind = static_cast<unsigned long long>(metadata.lengthInSamples - framesInHeader);
    if (behind + numFrames <= GetFramesBetweenHeaderUpdates())
        return;
    // A no-op for FLAC, whose total a killed run leaves 0: read to the end, as unknown.
    sf_command(encoder.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (!ioFailed)
        framesInHeader = metadata.lengthInSamples;
    claimFramesAhead();
}

void SoundFileWriter::claimFramesAhead()
{
    // Readers of Wave64 take bytes past the data chunk for a chunk and refuse the file,
    // but read a data chunk cut short to its end: a killed run's file is read whole.
    if (containerFormat != SF_FORMAT_W64 || ioFailed)
        return;
    auto const written = static_cast<unsigned long long>(metadata.lengthInSamples);
    unsigned long long frames = written + GetFramesBetweenHeaderUpdates();
    if (GetExpectedFrames() > written)
        frames = std::min(frames, GetExpectedFrames());
    unsigned long long const dataChunkAt = samplesEnd - bytesFor(written) - wave64ChunkHeaderSize;
    unsigned long long const dataChunkSize = wave64ChunkHeaderSize + bytesFor(frames);
    auto const writeSize = [this](unsigned long long at, unsigned long long size) {
        HeaderBytes field(false);
        field.Write64(size);
        return output->WriteAt(startPosition + at, field.GetData(), field.GetSize());
    };
    if (!writeSize(wave64SizeAt, dataChunkAt + dataChunkSize) || !writeSize(dataChunkAt + wave64SizeAt, dataChunkSize))
        ioFailed = true;
}

std::optional<SampleEncoding> SoundFileWriter::GetPackedSampleEncoding() const
{
    if (metadata.companding != Companding::none)
        return SampleEncoding{8, false, false, false, metadata.companding};
    if (!metadata.isFloatingPoint || metadata.bitsPerSample != 64)
        return std::nullopt;
    return SampleEncoding{64, std::endian::native == std::endian::big, true, false};
}

} // namespace zet

#endif
