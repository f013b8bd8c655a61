/*
 * Chooses a format writer by extension and checks the depth and rate before any file is touched.
 * It turns float buffers into full-scale 32-bit integers, one block at a time, for the format's
 * writeSamples, or passes float bits through unchanged. Format writers pack the frames and hand
 * them to appendFrames or appendPacked, which pass them to a FrameAppender that shares metadata
 * and numBytesWritten with this class and calls writeHeader back. Complete settles held bytes and
 * then calls completeFile; Finish completes and then closes; CutBackTo works until the file is
 * closed. The failed and completed flags, once set, stay set and stop every later append.
 */
#include "zet/audiofiles/AudioFileWriter.h"

#include "zet/audiofiles/formats/AiffFileWriter.h"
#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/FrameAppender.h"
#include "zet/audiofiles/formats/FlacFileWriter.h"
#include "zet/audiofiles/formats/SoundFileWriter.h"
#include "zet/audiofiles/formats/WavFileWriter.h"
#include "zet/audiofiles/WriteHelper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace zet
{
namespace
{
// Frames per channel converted per call to writeSamples, which bounds the integer scratch to
// numChannels times 8192 values.
constexpr unsigned long long framesPerBlock = 8192;

/** A whole number of frames a second that every header written here can store: WAV's
    32-bit field, AIFF's extended number and libsndfile's int. */
bool isStorableSampleRate(double sampleRate)
{
    // 44100 passes; 44100.5 fails the floor test; 0 and NaN fail, NaN because every comparison
    // with it is false; 2147483648 is above the int maximum and fails.
    return sampleRate >= 1 && sampleRate <= std::numeric_limits<int>::max() && sampleRate == std::floor(sampleRate);
}

/** Full scale 1.0 maps to 2^31, clipped to the 32-bit range, rounded to nearest in the
    current rounding mode; NaN gives 0. Written without branches so the loop over a block
    vectorises: below 2^23 a float is rounded by adding and taking away 2^23, from there
    on it is already whole. */
int toFullScaleInteger(float sample)
{
    constexpr float fullScale = 2147483648.0f;
    constexpr float wholeFrom = 8388608.0f;
    float const scaled = sample * fullScale;
    float const shift = scaled < 0.0f ? -wholeFrom : wholeFrom;
    // Floats in [2^23, 2^24) are spaced 1 apart, so the addition rounds the fraction away; e.g.
    // 3.4 + 8388608 becomes 8388611, and taking 8388608 away again leaves 3.
    float const rounded = std::fabs(scaled) < wholeFrom ? (scaled + shift) - shift : scaled;
    // Only in-range values are converted to int, because converting an out-of-range float is
    // undefined; NaN fails both tests and becomes 0.
    float const inRange = rounded >= -fullScale && rounded < fullScale ? rounded : 0.0f;
    int const value = static_cast<int>(inRange);
    // 1.0 gives scaled 2147483648, so INT_MAX; -1.0 gives -2147483648, so INT_MIN; 0.5 gives
    // 1073741824 through value.
    return scaled >= fullScale   ? std::numeric_limits<int>::max()
           : scaled <= -fullScale ? std::numeric_limits<int>::min()
                                  : value;
}
/** Lossy inputs are not encoded again: every generation would lose quality. */
void refuseLossyEncoding(File const& file)
{
    struct LossyFormat
    {
        StringArray const& (*extensions)();
        char const* name;
    };
    // Each entry pairs an extension list with the encoding name that the refusal message shows.
    static LossyFormat const lossyFormats[] = {
        {AudioFileFormats::MP3Extensions, "MP3"},
        {AudioFileFormats::MPEGAudioExtensions, "MPEG audio"},
        {AudioFileFormats::OggVorbisExtensions, "Ogg Vorbis"},
        {AudioFileFormats::OpusExtensions, "Opus"},
    };
    for (auto const& format : lossyFormats)
    {
        // The first list that matches throws, naming its encoding.
        if (file.HasOneOfTheseExtensions(format.extensions()))
            ZET_THROW(AudioFileWriter::LossyEncodingRefusal(format.name, file));
    }
}
} // namespace

// Created exclusively: a run never writes into a file that another run or program made.
AudioFileWriter::AudioFileWriter(File const& file)
    : output(std::make_unique<FileWriter>(file, FileWriter::Opening::CreateNew)),
      appender(std::make_unique<FrameAppender>(*output, metadata, numBytesWritten, [this] { return writeHeader(); }))
{
}

// Defined here rather than in the header because destroying the unique_ptr needs FrameAppender to
// be a complete type.
AudioFileWriter::~AudioFileWriter() = default;

std::unique_ptr<AudioFileWriter> AudioFileWriter::CreateWriterFor(File const& file, double sampleRate,
                                                                  unsigned int numChannels, int bitsPerSample,
                                                                  bool overwrite, bool isFloatingPoint,
                                                                  CarriedChunks const& carried,
                                                                  File::TrashNotice const& movedToTrash,
                                                                  Companding companding)
{
    // An empty path yields null instead of an exception.
    if (file.GetFullPathName().IsEmpty())
        return nullptr;
    // Extensions are tried in this order. AIFF takes only the valid bits from the carried chunks;
    // WAV takes all of them.
    if (file.HasOneOfTheseExtensions(AudioFileFormats::AiffExtensions()))
        return AiffFileWriter::CreateWriterFor(file, sampleRate, numChannels, bitsPerSample, overwrite,
                                               isFloatingPoint, movedToTrash, companding,
                                               carried.GetValidBitsPerSample());
    if (file.HasOneOfTheseExtensions(AudioFileFormats::WavExtensions()))
        return WavFileWriter::CreateWriterFor(file, sampleRate, numChannels, bitsPerSample, overwrite, carried,
                                              movedToTrash, companding);
#if defined(ZET_HAVE_FLAC)
    if (file.HasOneOfTheseExtensions(AudioFileFormats::FlacExtensions()))
        return FlacFileWriter::CreateWriterFor(file, sampleRate, numChannels, bitsPerSample, overwrite,
                                               isFloatingPoint, movedToTrash, companding);
#endif
#if defined(ZET_HAVE_SNDFILE)
    // libsndfile is tried only after the native writers, so the extensions they claim never reach
    // it.
    if (SoundFileWriter::CanWrite(file))
        return SoundFileWriter::CreateWriterFor(file, sampleRate, numChannels, bitsPerSample, overwrite,
                                                isFloatingPoint, movedToTrash, companding);
#endif
    // Reached only when no writer matched. The companding message comes first, so a .mp3 with
    // A-law asked for gets this message, not the lossy one.
    if (companding != Companding::none)
        ZET_THROW("A-law and mu-law samples cannot be written to file " + file.GetFullPathName().Quoted('"'));
    // Throws for the lossy extensions, so the generic message below is left for all the others.
    refuseLossyEncoding(file);
    ZET_THROW("Cannot determine file type " + file.GetFullPathName().Quoted('"'));
}

String AudioFileWriter::LossyEncodingRefusal(String const& encodingName, File const& file)
{
    return encodingName + " encoding is not supported. Cannot write file " + file.GetFullPathName().Quoted('"');
}

bool AudioFileWriter::prepareOutput(File const& file, double sampleRate, int bitsPerSample, bool isFloatingPoint,
                                    bool overwrite, File::TrashNotice const& movedToTrash)
{
    // 64 bits is accepted only for floats: 64 with isFloatingPoint false throws, and so do 12 or
    // 20.
    bool const acceptedDepth = bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 ||
                               bitsPerSample == 32 || (bitsPerSample == 64 && isFloatingPoint);
    if (!acceptedDepth)
        ZET_THROW("Invalid bits depth : " + String(bitsPerSample));
    return prepareOutputFile(file, sampleRate, overwrite, movedToTrash);
}

bool AudioFileWriter::prepareOutputFile(File const& file, double sampleRate, bool overwrite,
                                        File::TrashNotice const& movedToTrash)
{
    // Checked before OverwriteIfNeeded, so a refused rate throws before an existing file is
    // touched.
    if (!isStorableSampleRate(sampleRate))
        ZET_THROW(invalidSampleRate(sampleRate));
    file.OverwriteIfNeeded(overwrite, movedToTrash);
    // Whether the folder is there for the file; its result is what prepareOutput returns.
    return file.CreateDirectoryFor();
}

String AudioFileWriter::invalidSampleRate(double sampleRate)
{
    // Below this, a whole double converts to long long exactly: 44100.0 prints as "44100", while
    // 44100.5, NaN and huge values go through String(double).
    constexpr double wholeUpTo = 1e15; // printed exactly as an integer
    bool const whole = std::fabs(sampleRate) < wholeUpTo && sampleRate == std::floor(sampleRate);
    return "Invalid samplerate : " + (whole ? String(static_cast<long long>(sampleRate)) : String(sampleRate));
}

std::unique_ptr<AudioFileWriter> AudioFileWriter::keepIfStarted(std::unique_ptr<AudioFileWriter> writer)
{
    // failed set here means the first header did not reach the file.
    if (!writer->failed)
        return writer;
    // A file without its header opens nowhere; it is this writer's own, so it goes.
    writer->Discard();
    return nullptr;
}

void AudioFileWriter::Discard()
{
    // Setting all three flags makes later calls inert: Complete skips completeFile, Finish skips
    // closeFile and returns false, and CutBackTo returns false because closed is set.
    completed = true;
    closed = true;
    failed = true;
    output->CloseAndRemove();
}

bool AudioFileWriter::WriteSamples(AudioBufferBase const& buffer, unsigned long long startSample,
                                   unsigned long long numSamples, bool throwOnError)
{
    // Returns before anything is touched, so a write of zero frames succeeds even on a writer that
    // has failed.
    if (numSamples == 0)
        return true;
    unsigned int const numChannels = GetNumChannels();
    channelPointers.Resize(numChannels + 1);
    channelPointers[numChannels] = nullptr;

    bool succeeded = true;
    // Float samples go out as their bits, straight from the buffer, in one call with no scratch
    // copy.
    if (metadata.isFloatingPoint)
    {
        for (unsigned int channel = 0; channel < numChannels; ++channel)
            channelPointers[channel] = reinterpret_cast<int const*>(buffer.GetReadPointer(channel) + startSample);
        succeeded = writeSamples(channelPointers.GetData(), numSamples);
    }
    else
    {
        // Short writes need no more scratch than their length.
        unsigned long long const slice = std::min(framesPerBlock, numSamples);
        // The scratch only grows: 2 channels and 100 frames need 200 ints; a later write of 10000
        // frames needs 2 × 8192 = 16384.
        intSamples.Resize(std::max<unsigned long>(intSamples.Size(), numChannels * slice));
        for (unsigned int channel = 0; channel < numChannels; ++channel)
            channelPointers[channel] = intSamples.GetData() + channel * slice;

        for (unsigned long long done = 0; done < numSamples;)
        {
            // The last block is shorter: 20000 frames go out as 8192, 8192 and 3616.
            unsigned long long const count = std::min(slice, numSamples - done);
            for (unsigned int channel = 0; channel < numChannels; ++channel)
            {
                float const* source = buffer.GetReadPointer(channel) + startSample + done;
                int* dest = intSamples.GetData() + channel * slice;
                for (unsigned long long i = 0; i < count; ++i)
                    dest[i] = toFullScaleInteger(source[i]);
            }
            // Later blocks are still offered; a writer that failed refuses them.
            succeeded = writeSamples(channelPointers.GetData(), count) && succeeded;
            done += count;
        }
    }

    // Throws only when the caller asks; without an output the message quotes an empty name.
    if (!succeeded && throwOnError)
        ZET_THROW("Error writing file " +
                  (output != nullptr ? output->GetFileName().GetFullPathName() : String()).Quoted('"'));
    return succeeded;
}

unsigned long long AudioFileWriter::GetNextFramePosition() const
{
    // The file position plus the bytes that the appender holds back is where the next frame
    // starts.
    return output != nullptr ? output->GetPosition() + appender->GetHeldBytes() : 0;
}

void AudioFileWriter::AlignWritesTo(unsigned long long unitBytes)
{
    appender->AlignWritesTo(unitBytes);
}

void AudioFileWriter::ExpectFrames(unsigned long long numFrames)
{
    appender->ExpectFrames(numFrames);
}

unsigned long long AudioFileWriter::GetExpectedFrames() const noexcept
{
    return appender->GetExpectedFrames();
}

unsigned long long AudioFileWriter::GetFramesBetweenHeaderUpdates() const
{
    return appender->GetFramesBetweenHeaderUpdates();
}

unsigned long long AudioFileWriter::bytesTaken() const
{
    return numBytesWritten + appender->GetHeldBytes();
}

unsigned long long AudioFileWriter::bytesFor(unsigned long long numSamples) const
{
    // 2 channels, 1000 frames and 24 bits take 2 × 1000 × 24 / 8 = 6000 bytes; the multiplication
    // comes before the division.
    return GetNumChannels() * numSamples * static_cast<unsigned int>(metadata.bitsPerSample) / 8;
}

bool AudioFileWriter::Finish()
{
    // Completing first means closeFile always runs on a completed file; closed ensures it runs
    // once.
    Complete();
    if (!closed)
    {
        closed = true;
        if (!closeFile())
            failed = true;
    }
    return !failed;
}

bool AudioFileWriter::Complete()
{
    if (!completed)
    {
        completed = true;
        // Settling first puts the held-back bytes in the file before the final header counts its
        // frames.
        settle();
        if (!completeFile())
            failed = true;
    }
    return !failed;
}

unsigned long long AudioFileWriter::GetCutPointWithin(unsigned long long numFrames) const
{
    // A frame partly held back is held: it reaches the file before the cut.
    unsigned long long const framesHeld = appender->GetHeldBytes() != 0 ? 1 : 0;
    // 1000 whole frames plus held bytes count as 1001, so numFrames 1500 gives 1001.
    auto const framesTaken = static_cast<unsigned long long>(metadata.lengthInSamples) + framesHeld;
    return std::min(numFrames, framesTaken);
}

bool AudioFileWriter::CutBackTo(unsigned long long numFrames)
{
    if (closed)
        return false;
    // Marks the file completed so no more frames are taken, and keeps whether completeFile already
    // ran so it is not run twice.
    bool const wasCompleted = std::exchange(completed, true);
    settle();
    auto const framesInFile = static_cast<unsigned long long>(metadata.lengthInSamples);
    // A file whose writing or completion failed is cut too: it may hold more than the frames
    // it took, or more than its header says.
    bool const cut = failed || numFrames < framesInFile ? completeFileAt(std::min(numFrames, framesInFile))
                                                        : wasCompleted || completeFile();
    // Asking for more frames than the file holds is a failure: with 800 frames in the file and
    // 1000 asked, the file keeps 800 and the result is false. A failed cut or completion is a
    // failure too.
    failed = !cut || numFrames > framesInFile;
    return !failed;
}

bool AudioFileWriter::completeFileAt(unsigned long long numFrames)
{
    // Both counts are reset before completeFile, which builds the header from metadata;
    // completeData also truncates by numBytesWritten. E.g. 3 stereo 16-bit frames are 12 bytes.
    numBytesWritten = bytesFor(numFrames);
    metadata.lengthInSamples = static_cast<long long>(numFrames);
    return completeFile();
}

bool AudioFileWriter::appendFrames(int const** samples, unsigned long long numSamples, WriteHelperFunction pack)
{
    // A writer that is completed or has failed returns false without further change.
    if (!isWritable())
        return false;
    // No packing exists for this encoding, so this and every later block are refused.
    if (pack == nullptr)
        return refuseFromNow();
    packedBytes.EnsureSize(bytesFor(numSamples), false);
    pack(packedBytes.GetData(), samples, GetNumChannels(), numSamples);
    return appendPacked(packedBytes.GetData(), numSamples);
}

bool AudioFileWriter::WritePackedFrames(void const* frames, unsigned long long numSamples)
{
    if (numSamples == 0)
        return true;
    if (!GetPackedSampleEncoding().has_value())
        return isWritable() ? refuseFromNow() : false;
    return writePackedFrames(static_cast<char const*>(frames), numSamples);
}

bool AudioFileWriter::appendPacked(char const* frames, unsigned long long numSamples)
{
    if (!isWritable())
        return false;
    // refuseFromNow runs on a lack of room, or, through the ||, only when Append fails.
    if (!hasRoomFor(numSamples))
        return refuseFromNow();
    return appender->Append(frames, numSamples) || refuseFromNow();
}

void AudioFileWriter::settle()
{
    // A failure here stays recorded; settle never clears failed.
    if (!appender->Settle())
        failed = true;
}

bool AudioFileWriter::refuseFromNow()
{
    // The settle must come before the header refresh, so that the header counts the frames whose
    // held bytes just reached the file.
    settle();
    appender->RefreshHeader();
    failed = true;
    return false;
}

bool AudioFileWriter::completeData(unsigned long long dataStart)
{
    // Data of odd length gets one zero pad byte after it; even data writes nothing. E.g. 3 mono
    // 8-bit frames put the pad at dataStart + 3.
    bool const padded = numBytesWritten % 2 == 0 ||
                        (output->SetPosition(dataStart + numBytesWritten) && output->WriteByte(0));
    if (!padded)
    {
        // Odd data comes from odd frames of an odd size: without its last frame the data
        // needs no pad byte, and the header stays true to the file.
        numBytesWritten -= bytesFor(1);
        metadata.lengthInSamples -= 1;
    }
    bool const headerWritten = appender->RefreshHeader();
    if (!headerWritten)
    {
        // The header on disk still describes the frames of its last update: the file keeps
        // those, and no data past them.
        metadata.lengthInSamples = appender->GetFramesInHeader();
        numBytesWritten = bytesFor(static_cast<unsigned long long>(metadata.lengthInSamples));
    }
    // 3 data bytes cut the file at dataStart + 4. Anything past the data and its pad goes, such as
    // frames beyond a cut.
    bool const cut = output->Truncate(dataStart + numBytesWritten + numBytesWritten % 2);
    // Truncation is attempted even after an earlier step failed; success needs all three steps.
    return padded && headerWritten && cut;
}

} // namespace zet
