/*
 * Decodes audio through libsndfile when ZET_HAVE_SNDFILE is defined, reading the bytes from an
 * InputStream through virtual I/O callbacks rather than a file path. The constructor opens the
 * stream and keeps the handle only for a usable, non-MPEG stream, recording channels, rate, length
 * and integer depth. Seek and Read then work frame by frame on that handle. Without libsndfile the
 * same members compile to stubs that report the decoder unavailable and fail every read.
 */
#include "audiofiles/SoundFileDecoder.h"

#include "files/InputStream.h"

#if defined(ZET_HAVE_SNDFILE)

#include <sndfile.h>

#include <cstdio>
#include <limits>

namespace zet
{
namespace
{
InputStream& streamOf(void* userData)
{
    // userData is the InputStream given to sf_open_virtual, so that stream must stay alive for as
    // long as the handle.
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
    // libsndfile is told the position the stream reports after the move, not the one that was
    // asked for.
    return input.GetPosition();
}

sf_count_t readCallback(void* destination, sf_count_t count, void* userData)
{
    InputStream& input = streamOf(userData);
    auto* bytes = static_cast<char*>(destination);
    sf_count_t done = 0;
    // One Read may return fewer bytes than asked, so this loops; a result of 0 or less ends it,
    // and the partial count tells libsndfile that the stream ended there.
    while (done < count)
    {
        long long const got = input.Read(bytes + done, count - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

int integerBitsOf(SF_INFO const& info)
{
    // Only the integer PCM subtypes give a depth; float, double and every other encoding give 0,
    // which sends Read down the float path.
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
    // There is no write callback, so the stream is opened only for reading.
    SF_VIRTUAL_IO callbacks{getSizeCallback, seekCallback, readCallback, nullptr, tellCallback};
    SF_INFO info{};
    handle.reset(sf_open_virtual(&callbacks, SFM_READ, &info, &input));
    if (handle == nullptr)
        return;
    // A stream of unknown length or without channels or rate cannot be read frame by frame.
    bool const usable = info.channels > 0 && info.samplerate > 0 && info.frames >= 0 && info.frames < SF_COUNT_MAX;
    // The handle is dropped for these streams, so a null handle marks a decoder that cannot be
    // read, and Seek and Read then fail.
    if (!usable || isMpegAudio(info))
    {
        handle.reset();
        return;
    }
    numChannels = info.channels;
    sampleRate = info.samplerate;
    lengthInFrames = info.frames;
    integerBits = integerBitsOf(info);
}

void SoundFileDecoder::Closer::operator()(sf_private_tag* stream) const noexcept
{
    sf_close(stream);
}

bool SoundFileDecoder::Seek(long long frame)
{
    // True only when libsndfile lands on exactly the frame asked for.
    return handle != nullptr && sf_seek(handle.get(), frame, SEEK_SET) == frame;
}

long long SoundFileDecoder::Read(int* frames, long long numFrames)
{
    if (handle == nullptr)
        return -1;
    // libsndfile's integers are left-justified to 32 bits, as ours are.
    sf_count_t const got = integerBits != 0 ? sf_readf_int(handle.get(), frames, numFrames)
                                            : sf_readf_float(handle.get(), reinterpret_cast<float*>(frames), numFrames);
    // A short count without an error is the end of the stream and is returned as it is; -1 comes
    // only from a libsndfile error.
    if (got < numFrames && sf_error(handle.get()) != SF_ERR_NO_ERROR)
        return -1;
    // got counts frames, not values: each frame filled numChannels interleaved ints or, for a
    // stream without an integer depth, float bits in the same buffer.
    return got;
}

} // namespace zet

#else

namespace zet
{

// Without libsndfile every member is a stub: the decoder is never available and nothing can be
// read.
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
