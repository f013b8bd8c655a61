/*
 * Answers questions about an audio file without the caller holding a reader: its format family,
 * whether a reader can open it, its metadata, and the list of supported formats. CanHandleThisFile
 * tries the cheap check on the first bytes and the extension first, and builds a reader only when
 * that check names no family. CreateReaderIfReallyHandled builds the reader once, so that a caller
 * can both test the file and keep reading it. The probing methods run under ScopedConsoleSilence
 * and turn any exception into false or null. isValid checks the metadata that derived readers and
 * writers fill in.
 */
#include "zet/audiofiles/AudioFilesManager.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/FourCC.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/files/FileReader.h"
#include "zet/utils/ScopedConsoleSilence.h"

namespace zet
{
namespace
{
/** A reader for the file, or null when there is none or it could not be made. */
std::unique_ptr<AudioFileReader> createReaderQuietly(File const& file)
{
    // Any exception from the factory becomes null, so callers that must not throw only need to
    // test for null.
    try
    {
        return AudioFileReader::CreateReaderFor(file);
    }
    catch (...)
    {
        return nullptr;
    }
}
} // namespace

String AudioFilesManager::TryToDetermineFileType(File const& file)
{
    FileReader input(file);
    return TryToDetermineFileType(file, input);
}

String AudioFilesManager::TryToDetermineFileType(File const& file, InputStream& input)
{
    // Rewinds first, since the stream may already have been read; ReadInt takes the first four
    // bytes.
    input.SetPosition(0);
    int const firstWord = input.ReadInt();
    // Rewinds again, so the stream is left at its start for the caller.
    input.SetPosition(0);
    // The magic bytes decide before the extension: a file named .aiff that begins with RIFF is
    // reported as WAV.
    if (firstWord == FourCC("RIFF") || firstWord == FourCC("RIFX") || firstWord == FourCC("RF64") || firstWord == FourCC("BW64"))
        return String(AudioFileFormats::WavType);
    if (firstWord == FourCC("FORM"))
        return String(AudioFileFormats::AiffType);
    // With no known magic, the extension decides, AIFF first, then WAV, then MP3; an MP3 is known
    // by its extension alone.
    if (file.HasOneOfTheseExtensions(AudioFileFormats::AiffExtensions()))
        return String(AudioFileFormats::AiffType);
    if (file.HasOneOfTheseExtensions(AudioFileFormats::WavExtensions()))
        return String(AudioFileFormats::WavType);
    if (file.HasOneOfTheseExtensions(AudioFileFormats::MP3Extensions()) ||
        file.HasOneOfTheseExtensions(AudioFileFormats::MPEGAudioExtensions()))
        return String(AudioFileFormats::MP3Type);
    return String(AudioFileFormats::UnknownType);
}

bool AudioFilesManager::CanHandleThisFile(File const& file)
{
    ScopedConsoleSilence const quiet;
    try
    {
        if (!file.ExistsAsFile())
            return false;
        // Inside the try, so a file that cannot be opened or read gives false instead of an
        // exception.
        String const type = TryToDetermineFileType(file);
        if (type == AudioFileFormats::AiffType || type == AudioFileFormats::WavType ||
            type == AudioFileFormats::MP3Type)
            return true;
    }
    catch (...)
    {
        return false;
    }
    // For families the type check does not name, only a reader that CreateReaderFor manages to
    // build settles the answer; this costs more, so it comes last.
    return createReaderQuietly(file) != nullptr;
}

bool AudioFilesManager::ReallyCanHandleThisFile(File const& file)
{
    auto const reader = CreateReaderIfReallyHandled(file);
    // A reader kept only to name lossy content has CanReadSamples false, so it gives false here.
    return reader != nullptr && reader->CanReadSamples();
}

std::unique_ptr<AudioFileReader> AudioFilesManager::CreateReaderIfReallyHandled(File const& file)
{
    // CanHandleThisFile holds by the type alone or by a valid reader, which this reader
    // settles too: one reader answers both questions.
    ScopedConsoleSilence const quiet;
    // Null covers both a file with no reader and a factory that threw.
    auto reader = createReaderQuietly(file);
    // Lossy content is kept, so that the caller can refuse it by its name.
    if (reader == nullptr || (!reader->CanReadSamples() && reader->GetLossyEncodingName().IsEmpty()))
        return nullptr;
    return reader;
}

AudioFilesMetadata AudioFilesManager::GetMetadata(File const& file)
{
    AudioFilesMetadata description;
    // A missing file gives the default description without trying a reader.
    if (!file.ExistsAsFile())
        return description;
    // Unlike the probing methods, exceptions from CreateReaderFor are not caught here and reach
    // the caller.
    if (auto const reader = AudioFileReader::CreateReaderFor(file))
        description = reader->GetMetadata();
    return description;
}

String AudioFilesManager::GetListOfSupportedAudioFormat(String const& separator)
{
    // WAV, AIFF and MP3 are always listed, in that order, with separator between each pair.
    String list = String(AudioFileFormats::WavType) + separator + AudioFileFormats::AiffType + separator +
                  AudioFileFormats::MP3Type;
    // The lossless formats that libsndfile both decodes and encodes are split too.
    if (SoundFileDecoder::IsAvailable())
        list += separator + AudioFileFormats::FlacType + separator + AudioFileFormats::Wave64Type + separator +
                AudioFileFormats::CafType;
    return list;
}

bool AudioFilesManager::isValid() const
{
    // A rate that is zero or negative, a zero depth or channel count, or a format name still at
    // the unknown type all mean the description was not filled in.
    return !(metadata.formatName == AudioFileFormats::UnknownType) && metadata.sampleRate > 0 &&
           metadata.bitsPerSample != 0 && metadata.numChannels != 0;
}

} // namespace zet
