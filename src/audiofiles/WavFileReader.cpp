/*
 * Parses a RIFF or RF64 WAVE file into metadata and hands the sample area to a StagedFrameReader.
 * The constructor runs readHeader, which walks the chunks once, passing the format chunk to
 * readFormat and keeping the data position, the bext fields and raw body, chna, axml and iXML; it
 * throws when the result is not valid. readFormat derives the bytes per frame and sets it to 0 for
 * an encoding it cannot convert, which leaves CanReadSamples false. readSamples then reads frames
 * through the staged reader.
 */
#include "audiofiles/WavFileReader.h"

#include "audiofiles/AudioFileFormats.h"
#include "audiofiles/BWAVChunk.h"
#include "audiofiles/FourCC.h"
#include "audiofiles/WavFormat.h"
#include "containers/MemoryBlock.h"

#include <algorithm>

namespace zet
{
namespace
{
// Bodies smaller than these are too short for the fields read from them.
constexpr unsigned int minimumDs64Size = 28;
constexpr unsigned int minimumExtensibleFormatSize = 40;

/** A chunk body of size bytes, cut to what the file holds. */
String readBody(InputStream& in, unsigned int size)
{
    MemoryBlock body;
    // A short or failed read gives fewer bytes or a negative count, so the block is cut to what
    // was read and never below 0.
    long long const numRead = in.ReadIntoMemoryBlock(body, static_cast<long>(size));
    body.SetSize(static_cast<unsigned long>(std::max(0LL, numRead)), false);
    return body.ToString();
}
} // namespace

WavFileReader::WavFileReader(File const& file) : AudioFileReader(file)
{
    metadata.formatName = AudioFileFormats::WavType;
    // readFormat only ever sets the float flag to true, so it has to start false.
    metadata.isFloatingPoint = false;
    readHeader();
    if (!isValid())
        ZET_THROW("file " + file.GetFullPathName().Quoted('"') + " is not a valid WAV file");
    // This runs after readHeader so the layout uses the data start, frame size and depth it found;
    // a zero frame size from readFormat leaves CanRead false.
    frames.SetLayout(dataStart, bytesPerFrame, GetNumChannels(),
                     ReadHelperFor<AudioData::UInt8, AudioData::LittleEndian>(metadata.bitsPerSample,
                                                                               metadata.isFloatingPoint));
}

bool WavFileReader::CanHandleThisFile(File const& file)
{
    // The decision rests on the detected content type, not on the extension.
    return TryToDetermineFileType(file) == AudioFileFormats::WavType;
}

std::unique_ptr<AudioFileReader> WavFileReader::CreateReaderFor(File const& file)
{
    if (!CanHandleThisFile(file))
        return nullptr;
    return std::make_unique<WavFileReader>(file);
}

StringArray const& WavFileReader::GetListOfPossibleExtensions()
{
    return AudioFileFormats::WavExtensions();
}

bool WavFileReader::CanReadSamples() const
{
    return frames.CanRead();
}

void WavFileReader::readHeader()
{
    auto& in = *input;
    metadata.isRF64 = false;
    // riffEnd bounds the chunk walk: it is 8 plus the RIFF size, so a size of 100 walks up to byte
    // 108.
    long long riffEnd = 0;
    int const riffId = in.ReadInt();
    if (riffId == FourCC("RIFF"))
        riffEnd = 8 + static_cast<long long>(in.ReadUnsignedInt());
    else if (riffId == FourCC("RF64"))
    {
        // The 32-bit RF64 size is a placeholder; riffEnd comes from ds64 instead and stays 0,
        // walking no chunk, when the next chunk is not ds64.
        in.SkipNextBytes(4);
        metadata.isRF64 = true;
    }
    else
        return;
    if (in.ReadInt() != FourCC("WAVE"))
        return;

    if (metadata.isRF64 && in.ReadInt() == FourCC("ds64"))
    {
        unsigned int const size = in.ReadUnsignedInt();
        if (size < minimumDs64Size)
            return;
        long long const bodyStart = in.GetPosition();
        // ds64 carries the 64-bit RIFF and data sizes that the 32-bit fields cannot hold.
        riffEnd = 8 + in.ReadInt64();
        dataSize = in.ReadInt64();
        // This skips the rest of the body plus its pad byte: size 28 moves 28 bytes on, size 29
        // moves 30.
        in.SetPosition(bodyStart + size + (size & 1));
    }

    bool dataFound = false;
    while (in.GetPosition() < riffEnd && !in.IsExhausted())
    {
        int const id = in.ReadInt();
        unsigned int const size = in.ReadUnsignedInt();
        long long const bodyStart = in.GetPosition();
        // Chunks are word-aligned, so an odd size has one pad byte: size 5 at body start 100 gives
        // next 106.
        long long const next = bodyStart + size + (size & 1);

        if (id == FourCC("fmt "))
            readFormat(size);
        else if (id == FourCC("data"))
        {
            // In RF64 the data size already came from ds64, so the 32-bit field is ignored.
            if (!metadata.isRF64)
                dataSize = size;
            dataStart = bodyStart;
            dataFound = true;
        }
        else if (id == FourCC("bext"))
        {
            bwavMetadata = BWAVChunk::CreateFrom(in, static_cast<int>(size)).GetAll();
            if (bwavMetadata.Size() > 0)
                metadata.hasBWAVMetadata = true;
            // The bext fields are parsed first, then the body is read again from its start to keep
            // its raw bytes.
            in.SetPosition(bodyStart);
            bextBody = readBody(in, size);
        }
        else if (id == FourCC("chna"))
            chna = ChnaChunk::CreateFrom(in, size);
        else if (id == FourCC("axml"))
            axmlText = readBody(in, size);
        else if (id == FourCC("iXML"))
            ixmlText = readBody(in, size);
        else if (next <= bodyStart)
            break; // an unknown chunk of size 0 ends the walk

        // Each chunk ends by seeking to next whatever its reader consumed, so a chunk reader that
        // reads too little or too much does not shift the walk.
        in.SetPosition(next);
    }

    // Only the frames the file really holds count: unfinished recordings and truncated
    // copies often declare far more data than there is.
    if (dataFound && bytesPerFrame > 0)
    {
        long long const held = std::max(0LL, in.GetTotalLength() - dataStart);
        // For example, 1,000,000 declared bytes with 400,000 after dataStart and 4 bytes per frame
        // give 100,000 frames.
        metadata.lengthInSamples = std::clamp(dataSize, 0LL, held) / bytesPerFrame;
    }
}

void WavFileReader::readFormat(unsigned int chunkSize)
{
    auto& in = *input;
    // The tag is read unsigned so that tags with the top bit set compare as themselves.
    auto const tag = static_cast<unsigned short>(in.ReadShort());
    short const channels = in.ReadShort();
    int const rate = in.ReadInt();
    int const averageBytesPerSecond = in.ReadInt();
    in.ReadShort(); // block align
    short const bits = in.ReadShort();

    metadata.sampleRate = rate;
    // A channel count with its top bit set cannot be read: such a file is refused.
    metadata.numChannels = channels > 0 ? channels : 0;
    metadata.bitsPerSample = bits;
    // Read as unsigned, a negative bits field counts as above 64 and takes the derived path;
    // otherwise 24 bits and 2 channels give 6 bytes per frame.
    if (static_cast<unsigned short>(bits) <= 64)
        bytesPerFrame = (bits * metadata.numChannels) / 8;
    else
    {
        // In wider and unsigned arithmetic: any field values may come here.
        bytesPerFrame = rate != 0 ? static_cast<int>(static_cast<long long>(averageBytesPerSecond) / rate) : 0;
        // In the derived path, 288,000 bytes per second at 48,000 Hz give 6 bytes per frame, which
        // over 2 channels is 24 bits.
        auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
        metadata.bitsPerSample =
            numChannels != 0 ? static_cast<int>(static_cast<unsigned int>(bytesPerFrame) * 8u / numChannels) : 0;
    }

    if (tag == WavFormatTag::pcm)
        return;
    if (tag == WavFormatTag::ieeeFloat)
    {
        metadata.isFloatingPoint = true;
        return;
    }
    // A zero frame size makes the staged reader refuse the samples, so unknown tags and short
    // extensible chunks still give metadata but no samples.
    if (tag != WavFormatTag::extensible || chunkSize < minimumExtensibleFormatSize)
    {
        bytesPerFrame = 0;
        return;
    }
    // The sub-format starts at offset 24 of the body; where these reads leave the stream does not
    // matter, since readHeader seeks to the next chunk itself.
    in.SkipNextBytes(4); // extension size and valid bits
    in.ReadInt();        // channel mask
    WavSubFormat subFormat{};
    in.Read(subFormat.data(), static_cast<long long>(subFormat.size()));
    if (subFormat == IEEEFloatFormat)
        metadata.isFloatingPoint = true;
    else if (subFormat == ambisonicFormat)
        isAmbisonic = true;
    else if (subFormat != pcmFormat)
        bytesPerFrame = 0;
}

bool WavFileReader::readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile)
{
    // Always reported as success: frames past the held length are zero-filled by the staged reader
    // rather than treated as a failure.
    frames.Read(*input, destSamples, numSamples, startSampleInFile,
                static_cast<unsigned long long>(metadata.lengthInSamples));
    return true;
}

} // namespace zet
