#include "zet/audiofiles/formats/SoundFileDecoder.h"

#include "zet/audiofiles/formats/FlacFrameScanner.h"
#include "zet/audiofiles/G711.h"
#include "zet/audiofiles/formats/RefusedContent.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/files/InputStream.h"

#if defined(ZET_HAVE_SNDFILE)

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

namespace zet
{
namespace
{
/** Where a native FLAC stream's 36-bit total sample count starts (in the low half of that
    byte), or -1 for any other stream. The stream is left at its start. */
long long flacTotalPosition(InputStream& input)
{
    // "fLaC", then the first metadata block's header: the stream information, 34 bytes,
    // whose total lies from byte 13 on.
    constexpr long long markerAndBlockHeader = 8;
    constexpr long long streamInfoSize = 34;
    constexpr long long totalOffset = 13;
    long long const start = FlacFrameScanner::StreamStart(input);
    input.SetPosition(start);
    unsigned char head[markerAndBlockHeader];
    bool const isFlac = input.ReadFully(head, markerAndBlockHeader) == markerAndBlockHeader && head[0] == 'f' &&
                        head[1] == 'L' && head[2] == 'a' && head[3] == 'C' && (head[4] & 0x7F) == 0 &&
                        ((head[5] << 16) | (head[6] << 8) | head[7]) == streamInfoSize;
    input.SetPosition(0);
    return isFlac ? start + markerAndBlockHeader + totalOffset : -1;
}

constexpr long long flacTotalBytes = 5;

/** The 36-bit total at position, as the stream holds it. The stream is left at its start. */
long long flacTotalAt(InputStream& input, long long position)
{
    unsigned char bytes[flacTotalBytes];
    input.SetPosition(position);
    long long total = -1;
    if (input.ReadFully(bytes, flacTotalBytes) == flacTotalBytes)
    {
        total = bytes[0] & 0x0F;
        for (long long i = 1; i < flacTotalBytes; ++i)
            total = (total << 8) | bytes[i];
    }
    input.SetPosition(0);
    return total;
}

int integerBitsOf(SF_INFO const& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

/** The sub-format of a Wave64 stream whose format is WAVE_FORMAT_EXTENSIBLE, and where its
    format tag stands; none for other streams. libsndfile goes by the sample size alone
    there: A-law and µ-law codes come as 8-bit samples, and float samples as integers (of
    64 bits, which it refuses). The stream is left where it was. */
struct ExtensibleWave64Format
{
    WavSubFormat subFormat{};
    long long tagAt = 0;
};

std::optional<ExtensibleWave64Format> extensibleFormatOf(InputStream& input)
{
    constexpr long long extensibleFormatSize = 40;
    constexpr long long subFormatOffset = 24;
    long long const resumeAt = input.GetPosition();
    auto const format = Wave64Chunk::FindFormatIn(input);
    std::optional<ExtensibleWave64Format> found;
    ExtensibleWave64Format extensible;
    if (format.has_value() && format->bodySize >= extensibleFormatSize && input.SetPosition(format->bodyStart) &&
        static_cast<unsigned short>(input.ReadShort()) == WavFormatTag::extensible &&
        input.SetPosition(format->bodyStart + subFormatOffset) &&
        input.ReadFully(extensible.subFormat.data(), static_cast<long long>(extensible.subFormat.size())) ==
            static_cast<long long>(extensible.subFormat.size()))
    {
        extensible.tagAt = format->bodyStart;
        found = extensible;
    }
    input.SetPosition(resumeAt);
    return found;
}

/** The name of a lossy encoding, or "" for lossless ones. */
char const* lossyEncodingOf(SF_INFO const& info)
{
    switch (info.format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_VORBIS:
        return "Ogg Vorbis";
    case SF_FORMAT_OPUS:
        return "Opus";
    case SF_FORMAT_IMA_ADPCM:
        return "IMA ADPCM";
    case SF_FORMAT_MS_ADPCM:
        return "Microsoft ADPCM";
    case SF_FORMAT_VOX_ADPCM:
        return "OKI ADPCM";
    case SF_FORMAT_NMS_ADPCM_16:
    case SF_FORMAT_NMS_ADPCM_24:
    case SF_FORMAT_NMS_ADPCM_32:
        return "NMS ADPCM";
    case SF_FORMAT_G721_32:
        return "G.721 ADPCM";
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
        return "G.723 ADPCM";
    case SF_FORMAT_GSM610:
        return "GSM 6.10";
    default:
        return "";
    }
}

/** MPEG audio is left to our own MP3 reader rather than decoded here. */
bool isMpegAudio(SF_INFO const& info)
{
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}

bool isFlac(SF_INFO const& info)
{
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
}
} // namespace

struct SoundFileDecoder::Callbacks
{
    static SoundFileDecoder& decoderOf(void* userData) { return *static_cast<SoundFileDecoder*>(userData); }

    static sf_count_t getSize(void* userData) { return decoderOf(userData).input.GetTotalLength(); }

    static sf_count_t tell(void* userData) { return decoderOf(userData).input.GetPosition(); }

    static sf_count_t seek(sf_count_t offset, int whence, void* userData)
    {
        InputStream& input = decoderOf(userData).input;
        long long base = 0;
        if (whence == SEEK_CUR)
            base = input.GetPosition();
        else if (whence == SEEK_END)
            base = input.GetTotalLength();
        // Offsets come from the file's own fields: one that overflows goes as far as it can.
        long long target = 0;
        if (__builtin_add_overflow(base, offset, &target))
            target = offset < 0 ? 0 : std::numeric_limits<long long>::max();
        input.SetPosition(target);
        return input.GetPosition();
    }

    static sf_count_t read(void* destination, sf_count_t count, void* userData)
    {
        SoundFileDecoder& decoder = decoderOf(userData);
        long long const start = decoder.input.GetPosition();
        long long const got = decoder.input.ReadFully(destination, count);
        auto* const bytes = static_cast<unsigned char*>(destination);
        for (auto const& [position, shown] : decoder.shownBytes)
            if (position >= start && position < start + got)
                bytes[position - start] = shown;
        return got;
    }
};

bool SoundFileDecoder::IsAvailable() noexcept
{
    return true;
}

SoundFileDecoder::SoundFileDecoder(InputStream& input_) : input(input_)
{
    // Looked at before libsndfile takes the stream, whose position is its own from then on.
    long long const totalPosition = flacTotalPosition(input);
    long long const announced = totalPosition >= 0 ? flacTotalAt(input, totalPosition) : 0;
    // The header's total is a writer's promise: the frames are counted from the frames
    // themselves, by their headers where every one checks out, by decoding them otherwise.
    std::optional<long long> const scanned =
        totalPosition >= 0 ? FlacFrameScanner::CountFrames(input) : std::nullopt;
    if (totalPosition >= 0)
    {
        // Shown as 0, unknown, so that libsndfile decodes up to the stream's end and not only
        // to that count; the total's top four bits share their byte with the bits per sample.
        input.SetPosition(totalPosition);
        shownBytes.emplace_back(totalPosition, static_cast<unsigned char>(input.ReadByte() & 0xF0));
        for (long long i = 1; i < flacTotalBytes; ++i)
            shownBytes.emplace_back(totalPosition + i, 0);
        input.SetPosition(0);
    }
    // Float samples of an extensible Wave64 stream are shown under the plain float tag,
    // which libsndfile reads as floats at every size.
    if (auto const extensible = extensibleFormatOf(input))
    {
        extensibleSubFormat = extensible->subFormat;
        if (extensible->subFormat == IEEEFloatFormat)
        {
            shownBytes.emplace_back(extensible->tagAt, static_cast<unsigned char>(WavFormatTag::ieeeFloat));
            shownBytes.emplace_back(extensible->tagAt + 1, 0);
        }
    }
    SF_INFO info{};
    if (!open(info))
        return;
    if (isFlac(info))
    {
        long long const counted = scanned.has_value() ? *scanned
                                  : info.channels > 0 ? decodeToTheEnd(info.channels)
                                                      : -1;
        // A stream that breaks off or cannot be decoded is taken for a damaged copy.
        if (counted < 0 || counted < announced || (!scanned.has_value() && !open(info)))
        {
            handle.reset();
            return;
        }
        info.frames = counted;
    }
    // A stream of unknown length or without channels or rate cannot be read frame by frame.
    bool const usable = info.channels > 0 && info.samplerate > 0 && info.frames >= 0 && info.frames < SF_COUNT_MAX;
    integerBits = integerBitsOf(info);
    readsIntegers = integerBits != 0;
    bool const isW64 = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64;
    if (!usable || isMpegAudio(info) || (isW64 && !takeExtensibleSubFormat(info)))
    {
        handle.reset();
        integerBits = 0;
        return;
    }
    numChannels = info.channels;
    sampleRate = info.samplerate;
    lengthInFrames = info.frames;
    holdsDoubles = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
    if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_ALAW)
        companding = Companding::aLaw;
    else if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_ULAW)
        companding = Companding::muLaw;
    if (companding != Companding::none)
        integerBits = 8;
    lossyEncoding = lossyEncodingOf(info);
}

bool SoundFileDecoder::takeExtensibleSubFormat(SF_INFO const& info)
{
    if (!extensibleSubFormat.has_value())
        return true;
    WavSubFormat const& subFormat = *extensibleSubFormat;
    if (subFormat == pcmFormat || subFormat == ambisonicFormat)
        return true;
    bool const eightBit = integerBits == 8;
    if ((subFormat == aLawFormat || subFormat == muLawFormat) && eightBit)
    {
        // Taken for 8-bit samples: their bytes are the codes.
        companding = subFormat == aLawFormat ? Companding::aLaw : Companding::muLaw;
        return true;
    }
    int const sampleFormat = info.format & SF_FORMAT_SUBMASK;
    return subFormat == IEEEFloatFormat && (sampleFormat == SF_FORMAT_FLOAT || sampleFormat == SF_FORMAT_DOUBLE);
}

bool SoundFileDecoder::open(SF_INFO& info)
{
    handle.reset();
    input.SetPosition(0);
    SF_VIRTUAL_IO callbacks{Callbacks::getSize, Callbacks::seek, Callbacks::read, nullptr, Callbacks::tell};
    info = SF_INFO{};
    handle.reset(sf_open_virtual(&callbacks, SFM_READ, &info, this));
    return handle != nullptr;
}

long long SoundFileDecoder::decodeToTheEnd(int channels)
{
    constexpr sf_count_t blockFrames = 4096;
    std::vector<int> block(static_cast<std::size_t>(blockFrames) * static_cast<std::size_t>(channels));
    long long decoded = 0;
    for (sf_count_t got = 0; (got = sf_readf_int(handle.get(), block.data(), blockFrames)) > 0;)
        decoded += got;
    return sf_error(handle.get()) == SF_ERR_NO_ERROR ? decoded : -1;
}

void SoundFileDecoder::Closer::operator()(sf_private_tag* stream) const noexcept
{
    sf_close(stream);
}

bool SoundFileDecoder::Seek(long long frame)
{
    return handle != nullptr && sf_seek(handle.get(), frame, SEEK_SET) == frame;
}

long long SoundFileDecoder::Read(int* frames, long long numFrames)
{
    if (handle == nullptr)
        return -1;
    if (companding != Companding::none)
        return readDecodedCodes(frames, numFrames);
    // libsndfile's integers are left-justified to 32 bits, as ours are.
    sf_count_t const got = readsIntegers ? sf_readf_int(handle.get(), frames, numFrames)
                                         : sf_readf_float(handle.get(), reinterpret_cast<float*>(frames), numFrames);
    if (got < numFrames && sf_error(handle.get()) != SF_ERR_NO_ERROR)
        return -1;
    return got;
}

long long SoundFileDecoder::ReadCodes(unsigned char* frames, long long numFrames)
{
    if (handle == nullptr || companding == Companding::none)
        return -1;
    // One byte a sample: libsndfile's raw read hands over the codes as stored.
    sf_count_t const got = sf_read_raw(handle.get(), frames, numFrames * numChannels);
    if (got < 0 || (got < numFrames * numChannels && sf_error(handle.get()) != SF_ERR_NO_ERROR))
        return -1;
    return got / numChannels;
}

long long SoundFileDecoder::readDecodedCodes(int* frames, long long numFrames)
{
    codes.resize(static_cast<std::size_t>(numFrames * numChannels));
    long long const got = ReadCodes(codes.data(), numFrames);
    for (long long i = 0; i < got * numChannels; ++i)
    {
        int const value = companding == Companding::aLaw ? G711::DecodeALaw(codes[static_cast<std::size_t>(i)])
                                                         : G711::DecodeMuLaw(codes[static_cast<std::size_t>(i)]);
        frames[i] = static_cast<int>(static_cast<unsigned int>(value) << 16);
    }
    return got;
}

long long SoundFileDecoder::ReadDoubles(double* frames, long long numFrames)
{
    if (handle == nullptr)
        return -1;
    sf_count_t const got = sf_readf_double(handle.get(), frames, numFrames);
    if (got < numFrames && sf_error(handle.get()) != SF_ERR_NO_ERROR)
        return -1;
    return got;
}

} // namespace zet

#else

namespace zet
{

bool SoundFileDecoder::IsAvailable() noexcept
{
    return false;
}

SoundFileDecoder::SoundFileDecoder(InputStream& input_) : input(input_) {}

void SoundFileDecoder::Closer::operator()(sf_private_tag*) const noexcept {}

bool SoundFileDecoder::Seek(long long)
{
    return false;
}

long long SoundFileDecoder::Read(int*, long long)
{
    return -1;
}

long long SoundFileDecoder::ReadDoubles(double*, long long)
{
    return -1;
}

long long SoundFileDecoder::ReadCodes(unsigned char*, long long)
{
    return -1;
}

} // namespace zet

#endif
