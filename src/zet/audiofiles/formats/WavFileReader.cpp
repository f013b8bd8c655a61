#include "zet/audiofiles/formats/WavFileReader.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/metadata/BWAVChunk.h"
#include "zet/audiofiles/formats/ContainerAlignment.h"
#include "zet/audiofiles/formats/DeclaredChunkEnd.h"
#include "zet/audiofiles/FourCC.h"
#include "zet/audiofiles/formats/RefusedContent.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/containers/MemoryBlock.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace zet
{
namespace
{
constexpr unsigned int minimumDs64Size = 28;
constexpr unsigned int minimumFormatSize = 16;
constexpr unsigned int unknownChunkSize = 0xFFFFFFFF;
constexpr unsigned int minimumExtensibleFormatSize = 40;

/** A chunk body of size bytes, cut to what the file holds. */
String readBody(InputStream& in, unsigned int size)
{
    MemoryBlock body;
    long long const numRead = in.ReadIntoMemoryBlock(body, static_cast<long>(size));
    body.SetSize(static_cast<unsigned long>(std::max(0LL, numRead)), false);
    return body.ToString();
}

} // namespace

WavFileReader::WavFileReader(File const& file) : WavFileReader(std::make_unique<FileReader>(file))
{
}

WavFileReader::WavFileReader(std::unique_ptr<FileReader> input_) : AudioFileReader(std::move(input_))
{
    metadata.formatName = AudioFileFormats::WavType;
    metadata.isFloatingPoint = false;
    // Without a data chunk the frames cannot be found: a copy cut short, or chunks that
    // cannot be walked.
    if (!readHeader() || !isValid())
        ZET_THROW("file " + input->GetFileName().GetFullPathName().Quoted('"') + " is not a valid WAV file");
    if (placementToBeTold)
        placeSamplesByContent();
    frames.SetLayout(dataStart, bytesPerFrame, GetNumChannels(), sampleConversion(), container);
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
    return frames.CanRead();
}

bool WavFileReader::readHeader()
{
    auto& in = *input;
    long long const fileLength = in.GetTotalLength();
    metadata.isRF64 = false;
    long long riffEnd = 0;
    // Streaming writers that never came back to the header leave its sizes 0 or all ones.
    bool riffSizeKnown = true;
    int const riffId = in.ReadInt();
    isBigEndian = riffId == FourCC("RIFX");
    if (riffId == FourCC("RIFF") || isBigEndian)
    {
        unsigned int const riffSize = readUnsigned32();
        riffSizeKnown = riffSize != 0 && riffSize != unknownChunkSize;
        riffEnd = riffSizeKnown ? 8 + static_cast<long long>(riffSize) : fileLength;
    }
    else if (riffId == FourCC("RF64") || riffId == FourCC("BW64"))
    {
        in.SkipNextBytes(4);
        metadata.isRF64 = true;
    }
    else
        return false;
    if (in.ReadInt() != FourCC("WAVE"))
        return false;

    long long ds64DataSize = 0;
    if (metadata.isRF64 && in.ReadInt() == FourCC("ds64"))
    {
        unsigned int const size = in.ReadUnsignedInt();
        if (size < minimumDs64Size)
            return false;
        long long const bodyStart = in.GetPosition();
        long long const riffSize = in.ReadInt64();
        riffSizeKnown = riffSize != 0;
        // Any 64-bit value may stand here: the end is kept within range.
        riffEnd = riffSizeKnown ? 8 + std::min(riffSize, std::numeric_limits<long long>::max() - 8) : fileLength;
        ds64DataSize = in.ReadInt64();
        in.SetPosition(bodyStart + size + (size & 1));
    }

    bool dataFound = false;
    // A RIFF size too small to hold the data chunk does not hide it: the walk goes on to
    // the end of the file until the data is found.
    while (in.GetPosition() < (dataFound ? riffEnd : fileLength) && !in.IsExhausted())
    {
        if (in.GetPosition() + 8 > fileLength)
            break; // a chunk header cut off by the end of the file
        int const id = in.ReadInt();
        unsigned int const size = readUnsigned32();
        long long const bodyStart = in.GetPosition();
        long long const next = bodyStart + size + (size & 1);

        if (id == FourCC("fmt "))
            readFormat(size);
        else if (id == FourCC("data"))
        {
            dataStart = bodyStart;
            dataFound = true;
            declaredDataSize.reset();
            // RF64 sizes stand in ds64, unless a writer left it 0 and gave the chunk its size.
            long long const declared =
                metadata.isRF64 && (size == unknownChunkSize || ds64DataSize != 0) ? ds64DataSize : size;
            // A size never written (all ones) counts nothing: the frames run to the end of the file.
            bool const unknown = declared < 0 || (!metadata.isRF64 && size == unknownChunkSize);
            if (!unknown)
                declaredDataSize = declared;
            // So does a size that ends where nothing follows: never brought up to date.
            if (unknown || !DeclaredChunkEnd::IsWhereDeclared(in, bodyStart, declared, isBigEndian,
                                                              riffSizeKnown ? riffEnd : 0))
            {
                dataSize = fileLength - bodyStart;
                break;
            }
            dataSize = declared;
        }
        else if (isBigEndian)
        {
            // Broadcast and ADM chunks are defined for little-endian files only.
        }
        else if (id == FourCC("bext"))
        {
            BWAVChunk const bext = BWAVChunk::CreateFrom(in, static_cast<int>(size));
            bwavMetadata = bext.GetAll();
            timeReference = static_cast<unsigned long long>(bext.timeReferenceHigh) << 32 | bext.timeReferenceLow;
            if (bwavMetadata.Size() > 0)
                metadata.hasBWAVMetadata = true;
            in.SetPosition(bodyStart);
            bextBody = readBody(in, size);
        }
        else if (id == FourCC("chna"))
            chna = ChnaChunk::CreateFrom(in, size);
        else if (id == FourCC("axml"))
            axmlText = readBody(in, size);
        else if (id == FourCC("iXML"))
            ixmlText = readBody(in, size);
        else if (size == 0 && !DeclaredChunkEnd::IsChunkId(id))
            break; // zero bytes, not a chunk: a region of zeros would be walked eight bytes at a time
        // Any other chunk, empty ones included, is passed over.

        in.SetPosition(next);
    }

    // Only the frames the file really holds count: copies cut short declare more data than
    // there is.
    if (dataFound && bytesPerFrame > 0)
    {
        long long const held = std::max(0LL, fileLength - dataStart);
        metadata.lengthInSamples = std::clamp(dataSize, 0LL, held) / bytesPerFrame;
        if (declaredDataSize.has_value())
            framesCounted = *declaredDataSize / bytesPerFrame;
    }
    return dataFound;
}

void WavFileReader::readFormat(unsigned int chunkSize)
{
    container = {};
    placementToBeTold = false;
    if (chunkSize < minimumFormatSize)
    {
        // Fields beyond the chunk would be taken from whatever follows it.
        bytesPerFrame = 0;
        return;
    }
    auto& in = *input;
    auto const tag = static_cast<unsigned short>(read16());
    short const channels = read16();
    auto const rate = static_cast<int>(readUnsigned32());
    auto const averageBytesPerSecond = static_cast<int>(readUnsigned32());
    auto const blockAlign = static_cast<unsigned short>(read16());
    short const bits = read16();

    metadata.sampleRate = rate;
    // A channel count with its top bit set cannot be read: such a file is refused.
    metadata.numChannels = channels > 0 ? channels : 0;
    metadata.bitsPerSample = bits;
    metadata.isFloatingPoint = false;
    bool const bitsFieldIsUsable = static_cast<unsigned short>(bits) <= 64;
    if (bitsFieldIsUsable)
        bytesPerFrame = (bits + 7) / 8 * metadata.numChannels;
    else
    {
        // In wider and unsigned arithmetic: any field values may come here.
        bytesPerFrame = rate != 0 ? static_cast<int>(static_cast<long long>(averageBytesPerSecond) / rate) : 0;
        auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
        metadata.bitsPerSample =
            numChannels != 0 ? static_cast<int>(static_cast<unsigned int>(bytesPerFrame) * 8u / numChannels) : 0;
    }

    int validBits = 0;
    metadata.companding = Companding::none;
    lossyEncoding = {};
    validBitsPerSample = 0;
    if (tag == WavFormatTag::ieeeFloat)
        metadata.isFloatingPoint = true;
    else if (tag == WavFormatTag::aLaw || tag == WavFormatTag::muLaw)
        metadata.companding = tag == WavFormatTag::aLaw ? Companding::aLaw : Companding::muLaw;
    else if (tag == WavFormatTag::extensible && chunkSize >= minimumExtensibleFormatSize)
    {
        in.SkipNextBytes(2); // extension size
        validBits = static_cast<unsigned short>(read16());
        in.ReadInt(); // channel mask
        WavSubFormat subFormat{};
        in.Read(subFormat.data(), static_cast<long long>(subFormat.size()));
        // RIFX writers store the tag in its byte order, or leave the bytes as in WAV.
        if (isBigEndian && subFormat[0] == 0 && subFormat[1] != 0)
            subFormat = WithTagSwapped(subFormat);
        if (subFormat == IEEEFloatFormat)
            metadata.isFloatingPoint = true;
        else if (subFormat == ambisonicFormat)
            isAmbisonic = true;
        else if (subFormat == aLawFormat || subFormat == muLawFormat)
            metadata.companding = subFormat == aLawFormat ? Companding::aLaw : Companding::muLaw;
        else if (subFormat != pcmFormat)
        {
            bytesPerFrame = 0;
            if (std::equal(subFormat.begin() + 2, subFormat.end(), pcmFormat.begin() + 2))
                describeRefusedContent(static_cast<unsigned short>(subFormat[0] | subFormat[1] << 8));
        }
    }
    else if (tag != WavFormatTag::pcm)
    {
        bytesPerFrame = 0;
        describeRefusedContent(tag);
    }

    if (bitsFieldIsUsable && bytesPerFrame > 0)
        placeSamples(tag == WavFormatTag::extensible, blockAlign, validBits);
    // Read by no conversion here and written by no writer: refused by name.
    if (metadata.bitsPerSample == 64 && !metadata.isFloatingPoint && bytesPerFrame > 0)
    {
        lossyEncoding = "64-bit integer PCM";
        bytesPerFrame = 0;
    }
}

void WavFileReader::describeRefusedContent(unsigned short formatTag)
{
    lossyEncoding = RefusedContent::NameOfWavFormatTag(formatTag);
    if (lossyEncoding.IsEmpty())
        return;
    // As a decoder would deliver it, whatever the bits field holds (often 0 or 4).
    metadata.bitsPerSample = 32;
    metadata.isFloatingPoint = true;
}

void WavFileReader::placeSamples(bool isExtensible, int blockAlign, int validBits)
{
    int const numChannels = metadata.numChannels;
    int const bits = metadata.bitsPerSample;
    int const sampleBytes = (bits + 7) / 8;
    int const packedFrame = numChannels * sampleBytes;
    bool const plainIntegers = !isExtensible && !metadata.isFloatingPoint && metadata.companding == Companding::none;
    // A depth between whole bytes (12 bits) is plain PCM, each value left-justified in the
    // whole bytes that hold it.
    if (bits % 8 != 0 && (!plainIntegers || sampleBytes > 4))
    {
        bytesPerFrame = 0;
        return;
    }

    if (isExtensible && validBits != 0 && validBits != bits)
    {
        if (validBits > bits || metadata.isFloatingPoint || blockAlign > packedFrame)
        {
            bytesPerFrame = 0;
            return;
        }
        // The valid bits stand left-justified in their container, the low bytes padding
        // (last in RIFX), which is not read; one valid byte of a wider container is a
        // signed sample.
        int const validBytes = (validBits + 7) / 8;
        if (validBytes < sampleBytes)
        {
            container = {sampleBytes, validBytes, isBigEndian ? 0 : sampleBytes - validBytes};
            metadata.bitsPerSample = 8 * validBytes;
        }
        if (validBits < metadata.bitsPerSample)
            validBitsPerSample = validBits;
        return;
    }

    if (blockAlign <= packedFrame)
    {
        // Packed; a block align below the samples' own size is not believed, except where
        // it is all that tells the depth's whole bytes.
        if (bits % 8 == 0)
            return;
        if (blockAlign != packedFrame)
        {
            bytesPerFrame = 0;
            return;
        }
        validBitsPerSample = bits;
        metadata.bitsPerSample = 8 * sampleBytes;
        bytesPerFrame = blockAlign;
        return;
    }

    // Plain PCM in wider containers (24 bits in 4 bytes): the samples stand low or high in
    // them, which only the samples tell. Any other widening cannot be read for sure.
    int const containerBytes = blockAlign / numChannels;
    if (!plainIntegers || bits <= 8 || blockAlign % numChannels != 0 || containerBytes > 4)
    {
        bytesPerFrame = 0;
        return;
    }
    container = {containerBytes, sampleBytes, 0};
    metadata.bitsPerSample = 8 * sampleBytes;
    validBitsPerSample = bits < metadata.bitsPerSample ? bits : 0;
    bytesPerFrame = blockAlign;
    placementToBeTold = true;
}

void WavFileReader::placeSamplesByContent()
{
    int const bits = validBitsPerSample != 0 ? validBitsPerSample : metadata.bitsPerSample;
    ContainerAlignment alignment(container.containerBytes, bits, isBigEndian);
    // The whole data, once, so that the placement holds for every frame read later.
    constexpr long long blockBytes = 1 << 16;
    long long const blockFrames = std::max(1LL, blockBytes / bytesPerFrame);
    std::vector<unsigned char> block(static_cast<std::size_t>(blockFrames * bytesPerFrame));
    input->SetPosition(dataStart);
    for (long long left = metadata.lengthInSamples * bytesPerFrame; left > 0 && !alignment.FitsNeither();)
    {
        long long const wanted = std::min(left, static_cast<long long>(block.size()));
        long long const got = std::max(0LL, input->ReadFully(block.data(), wanted));
        alignment.Look(block.data(), static_cast<std::size_t>(got / container.containerBytes));
        if (got < wanted)
            break;
        left -= got;
    }

    int const spareBytes = container.containerBytes - container.sampleBytes;
    switch (alignment.GetPlacement())
    {
    case ContainerAlignment::Placement::low:
        container.sampleOffset = isBigEndian ? spareBytes : 0;
        break;
    case ContainerAlignment::Placement::high:
        container.sampleOffset = isBigEndian ? 0 : spareBytes;
        break;
    case ContainerAlignment::Placement::unknown:
        // Refused by name, as content that is read but not written again.
        lossyEncoding = String(bits) + "-bit PCM in " + String(container.containerBytes) +
                        "-byte containers of unknown alignment";
        bytesPerFrame = 0;
        break;
    }
}

ReadHelperFunction WavFileReader::sampleConversion() const
{
    int const bits = metadata.bitsPerSample;
    bool const isFloat = metadata.isFloatingPoint;
    Companding const companding = metadata.companding;
    // 8-bit samples are unsigned, in RIFX too, unless they are the top byte of a wider container.
    if (hasSignedBytes())
        return isBigEndian ? ReadHelperFor<AudioData::Int8, AudioData::BigEndian>(bits, isFloat, companding)
                           : ReadHelperFor<AudioData::Int8, AudioData::LittleEndian>(bits, isFloat, companding);
    return isBigEndian ? ReadHelperFor<AudioData::UInt8, AudioData::BigEndian>(bits, isFloat, companding)
                       : ReadHelperFor<AudioData::UInt8, AudioData::LittleEndian>(bits, isFloat, companding);
}

bool WavFileReader::hasSignedBytes() const
{
    return container.sampleBytes == 1 && container.containerBytes > 1;
}

short WavFileReader::read16()
{
    return isBigEndian ? input->ReadShortBigEndian() : input->ReadShort();
}

unsigned int WavFileReader::readUnsigned32()
{
    return isBigEndian ? input->ReadUnsignedIntBigEndian() : input->ReadUnsignedInt();
}

bool WavFileReader::readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile)
{
    return frames.Read(*input, destSamples, numSamples, startSampleInFile,
                       static_cast<unsigned long long>(metadata.lengthInSamples));
}

std::optional<SampleEncoding> WavFileReader::GetPackedSampleEncoding() const
{
    bool const isUnsigned = metadata.bitsPerSample == 8 && metadata.companding == Companding::none && !hasSignedBytes();
    return frames.PackedEncoding(
        {metadata.bitsPerSample, isBigEndian, metadata.isFloatingPoint, isUnsigned, metadata.companding});
}

bool WavFileReader::ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame)
{
    auto const encoding = GetPackedSampleEncoding();
    return encoding.has_value() && frames.ReadPacked(*input, dest, encoding->GetBytesPerSample(), numFrames,
                                                     startFrame,
                                                     static_cast<unsigned long long>(metadata.lengthInSamples));
}

} // namespace zet
