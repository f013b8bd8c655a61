#pragma once

// The audio files library. This folder holds what every format shares: the reader and
// writer bases (AudioFileReader, AudioFileWriter, this class), the format registry
// (AudioFileFormats), sample encodings and their packing, header bytes, and how a writer's
// frames reach the disk (FrameAppender). formats/ holds one reader or writer per file
// format, metadata/ the recording's bext, iXML and chna, split/ the split and join tool
// built on them, and merge/ the merge tool.

#include "zet/audiofiles/AudioFilesMetadata.h"
#include "zet/files/File.h"

#include <memory>

namespace zet
{

class AudioFileReader;
class InputStream;

/** Base of readers and writers: the description of one file, and questions about a file
    that need no reader held by the caller. */
class AudioFilesManager
{
public:
    virtual String GetDefaultFileExtensionForThisFormat() const = 0;
    virtual ~AudioFilesManager() = default;

    AudioFilesMetadata const& GetMetadata() const noexcept { return metadata; }
    double GetSampleRate() const noexcept { return metadata.sampleRate; }
    int GetBitsPerSample() const noexcept { return metadata.bitsPerSample; }
    unsigned int GetNumChannels() const noexcept { return static_cast<unsigned int>(metadata.numChannels); }
    long long GetLengthInSamples() const noexcept { return metadata.lengthInSamples; }
    bool IsFloatingPoint() const noexcept { return metadata.isFloatingPoint; }
    String const& GetFormatName() const noexcept { return metadata.formatName; }
    bool IsRF64() const noexcept { return metadata.isRF64; }
    bool HasBWAVMetadata() const noexcept { return metadata.hasBWAVMetadata; }

    /** "WAV File", "AIFF File", "MP3 File" or "unknown": by the first bytes, else by extension. */
    static String TryToDetermineFileType(File const& file);
    /** The same, from the first bytes of input, a stream open on file, which is left at its start. */
    static String TryToDetermineFileType(File const& file, InputStream& input);
    /** Whether some reader is expected to open the file; never throws. */
    static bool CanHandleThisFile(File const& file);
    /** Whether a reader really opens the file and can deliver its samples; never throws. */
    static bool ReallyCanHandleThisFile(File const& file);
    /** The reader by which ReallyCanHandleThisFile answers, handed over so that the file is
        opened and parsed once: null where the answer is false, except for a reader of lossy
        content whose samples cannot be read, kept so that the caller can name its
        encoding; never throws. */
    static std::unique_ptr<AudioFileReader> CreateReaderIfReallyHandled(File const& file);
    /** The file's description; the defaults when there is no file. */
    static AudioFilesMetadata GetMetadata(File const& file);
    static double GetSamplerate(File const& file) { return GetMetadata(file).sampleRate; }
    static int GetBitsPerSample(File const& file) { return GetMetadata(file).bitsPerSample; }
    static int GetNumChannels(File const& file) { return GetMetadata(file).numChannels; }
    static long long GetLengthInSamples(File const& file) { return GetMetadata(file).lengthInSamples; }
    static String GetListOfSupportedAudioFormat(String const& separator);

protected:
    AudioFilesManager() = default;

    /** A described format, a positive rate and non-zero depth and channel count. */
    bool isValid() const;

    AudioFilesMetadata metadata;
};

} // namespace zet
