#include "audiofiles/WavFileReader.h"

#include "audiofiles/AudioFileFormats.h"
#include "audiofiles/BWAVChunk.h"
#include "audiofiles/ReadHelper.h"
#include "audiofiles/WavFormat.h"

#include <algorithm>
#include <cstring>

namespace zet
{
namespace
{
constexpr int fourCC(char const (&code)[5])
{
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned char>(code[0])) |
                            static_cast<unsigned int>(static_cast<unsigned char>(code[1])) << 8 |
                            static_cast<unsigned int>(static_cast<unsigned char>(code[2])) << 16 |
                            static_cast<unsigned int>(static_cast<unsigned char>(code[3])) << 24);
}

constexpr unsigned int minimumDs64Size = 28;
constexpr unsigned int minimumExtensibleFormatSize = 40;

// Raw frames are staged in whole frames through a block of about this size: a multiple of
// 5760 bytes keeps common frame sizes whole, and large reads keep the system calls few.
constexpr long long stagingBytes = 5760 * 32;

template <typename Src>
void convertWith(int** dest, long long destOffset, unsigned int numChannels, void const* source, long long numFrames)
{
    ReadHelper<AudioData::Int32, Src, AudioData::LittleEndian>::read(dest, destOffset, numChannels, source,
                                                                     numChannels, numFrames);
}
} // namespace

WavFileReader::WavFileReader(File const& file) : AudioFileReader(file)
{
    metadata.formatName = AudioFileFormats::WavType;
    metadata.isFloatingPoint = false;
    readHeader();
    if (!isValid())
        ZET_THROW("file " + file.GetFullPathName().Quoted('"') + " is not a valid WAV file");
    prepareStaging();
}

bool WavFileReader::CanHandleThisFile(File const& file)
{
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
    int const bits = metadata.bitsPerSample;
    bool const knownDepth = bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return bytesPerFrame > 0 && knownDepth;
}

void WavFileReader::readHeader()
{
    auto& in = *input;
    metadata.isRF64 = false;
    long long riffEnd = 0;
    int const riffId = in.ReadInt();
    if (riffId == fourCC("RIFF"))
        riffEnd = 8 + static_cast<long long>(in.ReadUnsignedInt());
    else if (riffId == fourCC("RF64"))
    {
        in.SkipNextBytes(4);
        metadata.isRF64 = true;
    }
    else
        return;
    if (in.ReadInt() != fourCC("WAVE"))
        return;

    if (metadata.isRF64 && in.ReadInt() == fourCC("ds64"))
    {
        unsigned int const size = in.ReadUnsignedInt();
        if (size < minimumDs64Size)
            return;
        long long const bodyStart = in.GetPosition();
        riffEnd = 8 + in.ReadInt64();
        dataSize = in.ReadInt64();
        in.SetPosition(bodyStart + size + (size & 1));
    }

    bool dataFound = false;
    while (in.GetPosition() < riffEnd && !in.IsExhausted())
    {
        int const id = in.ReadInt();
        unsigned int const size = in.ReadUnsignedInt();
        long long const bodyStart = in.GetPosition();
        long long const next = bodyStart + size + (size & 1);

        if (id == fourCC("fmt "))
            readFormat(size);
        else if (id == fourCC("data"))
        {
            if (!metadata.isRF64)
                dataSize = size;
            dataStart = bodyStart;
            dataFound = true;
        }
        else if (id == fourCC("bext"))
        {
            bwavMetadata = BWAVChunk::CreateFrom(in, static_cast<int>(size)).GetAll();
            if (bwavMetadata.Size() > 0)
                metadata.hasBWAVMetadata = true;
        }
        else if (id == fourCC("chna"))
            chna = ChnaChunk::CreateFrom(in, size);
        else if (id == fourCC("axml"))
        {
            MemoryBlock body;
            in.ReadIntoMemoryBlock(body, static_cast<long>(size));
            axmlText = body.ToString();
        }
        else if (next <= bodyStart)
            break; // an unknown chunk of size 0 ends the walk

        in.SetPosition(next);
    }

    // Only the frames the file really holds count: unfinished recordings and truncated
    // copies often declare far more data than there is.
    if (dataFound && bytesPerFrame > 0)
    {
        long long const held = std::max(0LL, in.GetTotalLength() - dataStart);
        metadata.lengthInSamples = std::clamp(dataSize, 0LL, held) / bytesPerFrame;
    }
}

void WavFileReader::readFormat(unsigned int chunkSize)
{
    auto& in = *input;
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
    if (static_cast<unsigned short>(bits) <= 64)
        bytesPerFrame = (bits * metadata.numChannels) / 8;
    else
    {
        bytesPerFrame = rate != 0 ? averageBytesPerSecond / rate : 0;
        metadata.bitsPerSample =
            metadata.numChannels != 0
                ? static_cast<int>(static_cast<unsigned int>(bytesPerFrame * 8) / static_cast<unsigned int>(metadata.numChannels))
                : 0;
    }

    if (tag == WavFormatTag::pcm)
        return;
    if (tag == WavFormatTag::ieeeFloat)
    {
        metadata.isFloatingPoint = true;
        return;
    }
    if (tag != WavFormatTag::extensible || chunkSize < minimumExtensibleFormatSize)
    {
        bytesPerFrame = 0;
        return;
    }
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

void WavFileReader::prepareStaging()
{
    if (bytesPerFrame <= 0)
        return;
    framesPerBlock = std::max(1LL, stagingBytes / bytesPerFrame);
    blockBuffer.SetSize(static_cast<unsigned long>(framesPerBlock * bytesPerFrame), false);
}

void WavFileReader::convert(int** destSamples, long long destOffset, long long numFrames) const
{
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    void const* source = blockBuffer.GetData();
    switch (metadata.bitsPerSample)
    {
    case 8:
        convertWith<AudioData::UInt8>(destSamples, destOffset, numChannels, source, numFrames);
        break;
    case 16:
        convertWith<AudioData::Int16>(destSamples, destOffset, numChannels, source, numFrames);
        break;
    case 24:
        convertWith<AudioData::Int24>(destSamples, destOffset, numChannels, source, numFrames);
        break;
    case 32:
        if (metadata.isFloatingPoint)
            convertWith<AudioData::Float32>(destSamples, destOffset, numChannels, source, numFrames);
        else
            convertWith<AudioData::Int32>(destSamples, destOffset, numChannels, source, numFrames);
        break;
    default:
        break;
    }
}

bool WavFileReader::readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile)
{
    auto const length = static_cast<unsigned long long>(metadata.lengthInSamples);
    unsigned long long const available = length > startSampleInFile ? std::min(length - startSampleInFile, numSamples) : 0;

    if (available > 0)
    {
        input->SetPosition(dataStart + bytesPerFrame * static_cast<long long>(startSampleInFile));
        for (unsigned long long done = 0; done < available;)
        {
            long long const frames = std::min(framesPerBlock, static_cast<long long>(available - done));
            long long const wanted = frames * bytesPerFrame;
            long long const got = std::max(0LL, input->Read(blockBuffer.GetData(), wanted));
            if (got < wanted)
                std::memset(blockBuffer.GetData() + got, 0, static_cast<std::size_t>(wanted - got));
            convert(destSamples, static_cast<long long>(done), frames);
            done += static_cast<unsigned long long>(frames);
        }
    }

    if (available < numSamples)
    {
        for (unsigned int channel = 0; channel < static_cast<unsigned int>(metadata.numChannels); ++channel)
        {
            if (destSamples[channel] != nullptr)
                std::fill(destSamples[channel] + available, destSamples[channel] + numSamples, 0);
        }
    }
    return true;
}

} // namespace zet
