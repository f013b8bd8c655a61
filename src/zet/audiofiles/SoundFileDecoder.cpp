#include "zet/audiofiles/SoundFileDecoder.h"

#include "zet/files/InputStream.h"

#if defined(ZET_HAVE_SNDFILE)

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>

namespace zet
{
namespace
{
InputStream& streamOf(void* userData)
{
    return *static_cast<InputStream*>(userData);
}

sf_count_t getSizeCallback(void* userData)
{
    return streamOf(userData).GetTotalLength();
}

sf_count_t tellCallback(void* userData)
{
    return streamOf(userData).GetPosition();
}

sf_count_t seekCallback(sf_count_t offset, int whence, void* userData)
{
    InputStream& input = streamOf(userData);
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

sf_count_t readCallback(void* destination, sf_count_t count, void* userData)
{
    return streamOf(userData).ReadFully(destination, count);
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

/** Whether a Wave64 stream's format is WAVE_FORMAT_EXTENSIBLE with IEEE float samples, as
    ffmpeg writes them. libsndfile takes those samples for 32-bit integers; their bits are
    the floats. The stream is left where it was. */
bool holdsExtensibleFloats(InputStream& input)
{
    // After the riff GUID, its size and the wave GUID come chunks: a GUID, a 64-bit size that
    // counts the 24 header bytes, and the body padded to 8 bytes.
    constexpr unsigned char formatChunk[16] = {'f',  'm',  't',  ' ',  0xF3, 0xAC, 0xD3, 0x11,
                                               0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    constexpr long long chunkHeaderSize = 24;
    constexpr long long extensibleFormatSize = 40;
    constexpr unsigned short extensibleTag = 0xFFFE;
    constexpr unsigned short ieeeFloatTag = 3;
    long long const resumeAt = input.GetPosition();
    long long const length = input.GetTotalLength();
    bool floats = false;
    for (long long position = 40; position <= length - chunkHeaderSize;)
    {
        input.SetPosition(position);
        unsigned char id[16];
        long long const size = input.Read(id, sizeof(id)) == sizeof(id) ? input.ReadInt64() : 0;
        if (size < chunkHeaderSize || size > length - position)
            break;
        if (std::equal(std::begin(id), std::end(id), std::begin(formatChunk)))
        {
            if (size >= chunkHeaderSize + extensibleFormatSize &&
                static_cast<unsigned short>(input.ReadShort()) == extensibleTag)
            {
                // The sub-format GUID, whose first two bytes are a format tag, is at byte 24 of the body.
                input.SetPosition(position + chunkHeaderSize + 24);
                floats = static_cast<unsigned short>(input.ReadShort()) == ieeeFloatTag;
            }
            break;
        }
        position += (size + 7) / 8 * 8;
    }
    input.SetPosition(resumeAt);
    return floats;
}

/** MPEG audio is left to our own MP3 reader rather than decoded here. */
bool isMpegAudio(SF_INFO const& info)
{
    return (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
}
} // namespace

bool SoundFileDecoder::IsAvailable() noexcept
{
    return true;
}

SoundFileDecoder::SoundFileDecoder(InputStream& input)
{
    SF_VIRTUAL_IO callbacks{getSizeCallback, seekCallback, readCallback, nullptr, tellCallback};
    SF_INFO info{};
    handle.reset(sf_open_virtual(&callbacks, SFM_READ, &info, &input));
    if (handle == nullptr)
        return;
    // A stream of unknown length or without channels or rate cannot be read frame by frame.
    bool const usable = info.channels > 0 && info.samplerate > 0 && info.frames >= 0 && info.frames < SF_COUNT_MAX;
    if (!usable || isMpegAudio(info))
    {
        handle.reset();
        return;
    }
    numChannels = info.channels;
    sampleRate = info.samplerate;
    lengthInFrames = info.frames;
    integerBits = integerBitsOf(info);
    readsIntegers = integerBits != 0;
    if (info.format == (SF_FORMAT_W64 | SF_FORMAT_PCM_32) && holdsExtensibleFloats(input))
        integerBits = 0; // read as integers, which hands over the float bits unchanged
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
    // libsndfile's integers are left-justified to 32 bits, as ours are.
    sf_count_t const got = readsIntegers ? sf_readf_int(handle.get(), frames, numFrames)
                                         : sf_readf_float(handle.get(), reinterpret_cast<float*>(frames), numFrames);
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

SoundFileDecoder::SoundFileDecoder(InputStream&) {}

void SoundFileDecoder::Closer::operator()(sf_private_tag*) const noexcept {}

bool SoundFileDecoder::Seek(long long)
{
    return false;
}

long long SoundFileDecoder::Read(int*, long long)
{
    return -1;
}

} // namespace zet

#endif
