#include "zet/audiofiles/formats/AiffFileReader.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/formats/DeclaredChunkEnd.h"
#include "zet/audiofiles/formats/ExtendedSampleRate.h"
#include "zet/audiofiles/FourCC.h"
#include "zet/audiofiles/formats/RefusedContent.h"

#include <algorithm>
#include <string>

namespace zet
{
namespace
{
constexpr unsigned int plainCommonSize = 18;
constexpr unsigned int compressedCommonSize = plainCommonSize + 4;
constexpr unsigned int soundDataFieldsSize = 8; // offset and block size
constexpr unsigned int versionSize = 4;
constexpr unsigned int aiffCVersion1 = 0xA2805140;
constexpr long long markerFixedSize = 7; // identifier, position and name length
constexpr unsigned int unknownChunkSize = 0xFFFFFFFF;

bool isAcceptedVersion(unsigned int version)
{
    return version == aiffCVersion1 || version == 0;
}
} // namespace

AiffFileReader::AiffFileReader(File const& file) : AiffFileReader(std::make_unique<FileReader>(file))
{
}

AiffFileReader::AiffFileReader(std::unique_ptr<FileReader> input_) : AudioFileReader(std::move(input_))
{
    metadata.isFloatingPoint = false;
    metadata.formatName = AudioFileFormats::AiffType;
    if (!readHeader() || !isValid())
        ZET_THROW("file " + input->GetFileName().GetFullPathName().Quoted('"') + " is not a valid AIFF file");
    int const bits = metadata.bitsPerSample;
    bool const isFloat = metadata.isFloatingPoint;
    frames.SetLayout(dataStart, bytesPerFrame, GetNumChannels(),
                     isLittleEndian
                         ? ReadHelperFor<AudioData::Int8, AudioData::LittleEndian>(bits, isFloat, metadata.companding)
                         : ReadHelperFor<AudioData::Int8, AudioData::BigEndian>(bits, isFloat, metadata.companding));
}

std::unique_ptr<AudioFileReader> AiffFileReader::CreateReaderFor(File const& file)
{
    if (TryToDetermineFileType(file) != AudioFileFormats::AiffType)
        return nullptr;
    return std::make_unique<AiffFileReader>(file);
}

StringArray const& AiffFileReader::GetListOfPossibleExtensions()
{
    return AudioFileFormats::AiffExtensions();
}

bool AiffFileReader::CanReadSamples() const
{
    return frames.CanRead();
}

bool AiffFileReader::readHeader()
{
    readChunks();
    // Frames announced without a sound data chunk to hold them: a copy cut short, or
    // chunks that cannot be walked.
    if (!hasSoundData && metadata.lengthInSamples > 0)
        return false;
    // Only the frames the file really holds count, whatever COMM announces: a truncated copy
    // would otherwise be read on into other chunks or padded with invented silence.
    long long framesHeld = 0;
    if (hasSoundData && bytesPerFrame > 0)
        framesHeld = std::max(0LL, std::min(soundDataBytes, input->GetTotalLength() - dataStart)) / bytesPerFrame;
    long long const commonCount = metadata.lengthInSamples;
    // A streaming writer's frame count is as unwritten as its sizes; an unfinished
    // recording's count is as old as the size of its sound data.
    if (soundDataOpenEnded && (commonCount == 0 || !soundDataSizeUnknown))
        metadata.lengthInSamples = framesHeld;
    metadata.lengthInSamples = std::clamp(metadata.lengthInSamples, 0LL, framesHeld);
    if (bytesPerFrame > 0 && (commonCount != 0 || !soundDataSizeUnknown))
        framesCounted = commonCount;
    return true;
}

void AiffFileReader::readChunks()
{
    auto& in = *input;
    if (in.ReadInt() != FourCC("FORM"))
        return;
    // Streaming writers that never came back to the header leave its sizes 0.
    unsigned int const formSize = in.ReadUnsignedIntBigEndian();
    bool const formSizeKnown = formSize != 0;
    long long const formEnd = formSizeKnown ? 8 + static_cast<long long>(formSize) : in.GetTotalLength();
    int const formType = in.ReadInt();
    if (formType != FourCC("AIFF") && formType != FourCC("AIFC"))
        return;

    bool commonSeen = false;
    bool versionSeen = false;
    long long const fileLength = in.GetTotalLength();
    // A FORM size too small to hold the sound data does not hide it: the walk goes on to
    // the end of the file until the sound data is found.
    while (in.GetPosition() < (hasSoundData ? formEnd : std::max(formEnd, fileLength)))
    {
        int const id = in.ReadInt();
        unsigned int const size = in.ReadUnsignedIntBigEndian();
        long long const bodyStart = in.GetPosition();
        long long const next = bodyStart + size + (size & 1);

        if (id == FourCC("COMM"))
        {
            if (!readCommon(size))
                return;
            commonSeen = true;
        }
        else if (id == FourCC("SSND"))
        {
            // A size never written, or one that ends where nothing follows: the frames run to
            // the end of the file.
            soundDataSizeUnknown = size == unknownChunkSize;
            long long const declaredFormEnd = formSizeKnown ? formEnd : 0;
            soundDataOpenEnded =
                soundDataSizeUnknown || !DeclaredChunkEnd::IsWhereDeclared(in, bodyStart, size, true, declaredFormEnd);
            in.SetPosition(bodyStart);
            readSoundData(soundDataOpenEnded ? fileLength - bodyStart : size);
            if (soundDataOpenEnded)
                return;
        }
        else if (id == FourCC("FVER"))
        {
            versionSeen = true;
            if (size < versionSize || !isAcceptedVersion(in.ReadUnsignedIntBigEndian()))
                return;
        }
        else
        {
            if ((commonSeen && hasSoundData && versionSeen) || in.IsExhausted())
                return;
            if (id == FourCC("MARK"))
                readMarkers(bodyStart + size);
        }
        in.SetPosition(next);
    }
}

bool AiffFileReader::readCommon(unsigned int chunkSize)
{
    if (chunkSize < plainCommonSize)
        return false;
    auto& in = *input;
    short const channels = in.ReadShortBigEndian();
    int const frameCount = in.ReadIntBigEndian();
    short const bits = in.ReadShortBigEndian();
    ExtendedSampleRate::Bytes rate{};
    in.Read(rate.data(), static_cast<long long>(rate.size()));

    // A channel count with its top bit set cannot be read: such a file is refused.
    metadata.numChannels = channels > 0 ? channels : 0;
    metadata.lengthInSamples = frameCount;
    // Samples of a depth between whole bytes (12 bits) stand left-justified in the whole
    // bytes that hold them, and are read as samples of those bytes.
    int const sampleBytes = bits > 0 ? (bits + 7) / 8 : 0;
    metadata.bitsPerSample = bits > 0 && bits <= 32 ? 8 * sampleBytes : bits;
    validBitsPerSample = bits > 0 && bits < metadata.bitsPerSample ? bits : 0;
    bytesPerFrame = metadata.bitsPerSample * metadata.numChannels / 8;
    double const sampleRate = ExtendedSampleRate::Decode(rate);
    if (sampleRate == 0)
        return false;
    metadata.sampleRate = sampleRate;

    isLittleEndian = false;
    metadata.isFloatingPoint = false;
    metadata.companding = Companding::none;
    lossyEncoding = {};
    if (chunkSize == plainCommonSize)
        return true;
    int const compression = chunkSize >= compressedCommonSize ? in.ReadInt() : 0;
    if (compression == FourCC("sowt"))
        isLittleEndian = true;
    else if (compression == FourCC("fl32") || compression == FourCC("FL32") || compression == FourCC("fl64") ||
             compression == FourCC("FL64"))
        metadata.isFloatingPoint = true;
    else if (compression == FourCC("alaw") || compression == FourCC("ALAW") || compression == FourCC("ulaw") ||
             compression == FourCC("ULAW"))
    {
        // One byte a code, whatever size the writer gave: 8, or the 16 bits it decodes to.
        metadata.companding = compression == FourCC("alaw") || compression == FourCC("ALAW") ? Companding::aLaw
                                                                                             : Companding::muLaw;
        metadata.bitsPerSample = 8;
        bytesPerFrame = metadata.numChannels;
    }
    else if (compression != FourCC("NONE") && compression != FourCC("twos"))
    {
        unsigned char const id[4] = {static_cast<unsigned char>(compression), static_cast<unsigned char>(compression >> 8),
                                     static_cast<unsigned char>(compression >> 16),
                                     static_cast<unsigned char>(compression >> 24)};
        lossyEncoding = RefusedContent::NameOfAppleFormatId(id);
        if (lossyEncoding.IsEmpty())
        {
            metadata.sampleRate = 0;
            return false;
        }
        // Described as a decoder would deliver it; its samples are not read here.
        metadata.bitsPerSample = 32;
        metadata.isFloatingPoint = true;
        bytesPerFrame = 0;
    }
    return true;
}

void AiffFileReader::readSoundData(long long chunkSize)
{
    auto& in = *input;
    long long const bodyStart = in.GetPosition();
    int const offset = in.ReadIntBigEndian();
    hasSoundData = true;
    dataStart = bodyStart + soundDataFieldsSize + offset;
    long long const frameBytes = chunkSize - soundDataFieldsSize - offset;
    soundDataBytes = offset >= 0 ? std::max(0LL, frameBytes) : 0;
}

void AiffFileReader::readMarkers(long long chunkEnd)
{
    auto& in = *input;
    long long const end = std::min(chunkEnd, in.GetTotalLength());
    auto const count = static_cast<unsigned short>(in.ReadShortBigEndian());
    for (unsigned int i = 0; i < count; ++i)
    {
        if (in.GetPosition() + markerFixedSize > end)
            return;
        AudioFilesMetadata::Marker marker;
        marker.identifier = in.ReadShortBigEndian();
        marker.position = in.ReadIntBigEndian();
        auto const length = static_cast<unsigned char>(in.ReadByte());
        if (in.GetPosition() + length > end)
            return;
        std::string name(length, '\0');
        in.Read(name.data(), length);
        marker.name = String(std::move(name));
        // The name with its length byte takes an even number of bytes.
        if (length % 2 == 0)
            in.SkipNextBytes(1);
        metadata.AddMarker(marker);
    }
}

bool AiffFileReader::readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile)
{
    return frames.Read(*input, destSamples, numSamples, startSampleInFile,
                       static_cast<unsigned long long>(metadata.lengthInSamples));
}

std::optional<SampleEncoding> AiffFileReader::GetPackedSampleEncoding() const
{
    return frames.PackedEncoding(
        {metadata.bitsPerSample, !isLittleEndian, metadata.isFloatingPoint, false, metadata.companding});
}

bool AiffFileReader::ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame)
{
    auto const encoding = GetPackedSampleEncoding();
    return encoding.has_value() && frames.ReadPacked(*input, dest, encoding->GetBytesPerSample(), numFrames,
                                                     startFrame,
                                                     static_cast<unsigned long long>(metadata.lengthInSamples));
}

} // namespace zet
