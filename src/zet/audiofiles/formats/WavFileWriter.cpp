/*
 * Writes a WAV header of fixed length ahead of the samples and rewrites it in place as the data
 * grows, so the start of the sample data never moves. The constructor writes the first header,
 * then the carried chunks at the end of the fixed chunks, then places the output at the data. Each
 * later header write recomputes the sizes through currentSizes, which switches to RF64 once the
 * RIFF size passes 32 bits. The JUNK, "fmt " and optional "fact" chunks are always sized to fill
 * exactly the same bytes, whatever the layout.
 */
#include "zet/audiofiles/formats/WavFileWriter.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/HeaderBytes.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/audiofiles/WriteHelper.h"

#include <limits>

namespace zet
{
namespace
{
// RIFF header, JUNK or ds64 and "fmt " always take this much, formats other than PCM
// with the "fact" chunk they need; the data chunk's header follows the carried chunks.
constexpr unsigned long long plainFixedChunksSize = 96;
// A "fact" chunk is an 8-byte chunk header plus a 4-byte frame count.
constexpr unsigned int factChunkSize = 12;
constexpr unsigned int formatExtensionSizeField = 2;
constexpr unsigned long long dataChunkHeaderSize = 8;
constexpr unsigned int plainJunkSize = 52;
constexpr unsigned int ds64Size = 28;
constexpr unsigned int plainFormatSize = 16;
constexpr unsigned int extensibleFormatSize = 40;
constexpr unsigned int allOnes = 0xFFFFFFFF;

// Speaker masks exist only for these channel counts. Any other count gets 0, which names no
// positions.
unsigned int channelMaskFor(unsigned int numChannels)
{
    switch (numChannels)
    {
    case 2:
        return 0x3;
    case 5:
        return 0x37;
    case 6:
        return 0x3F;
    case 7:
        return 0x637;
    case 8:
        return 0x63F;
    default:
        return 0;
    }
}

// RIFX files store the sub-format's leading tag in big-endian order. The other 14 bytes are
// written unchanged.
void writeSubFormat(HeaderBytes& header, WavSubFormat const& subFormat, bool bigEndian)
{
    WavSubFormat const stored = bigEndian ? WithTagSwapped(subFormat) : subFormat;
    header.Write(stored.data(), stored.size());
}
} // namespace

std::unique_ptr<AudioFileWriter> WavFileWriter::CreateWriterFor(File const& file, double sampleRate,
                                                                unsigned int numChannels, int bitsPerSample,
                                                                bool overwrite, CarriedChunks const& carried,
                                                                File::TrashNotice const& movedToTrash,
                                                                Companding companding)
{
    // The bytes a second have a 32-bit field too.
    if (sampleRate * numChannels * static_cast<unsigned int>(bitsPerSample) / 8 > allOnes)
        ZET_THROW(invalidSampleRate(sampleRate));
    // Widths of 32 bits or more go out as floating point, matching the IEEE float tag that
    // writeHeader chooses for them.
    if (!prepareOutput(file, sampleRate, bitsPerSample, bitsPerSample >= 32, overwrite, movedToTrash))
        return nullptr;
    return keepIfStarted(
        std::make_unique<WavFileWriter>(file, sampleRate, numChannels, bitsPerSample, carried, companding));
}

WavFileWriter::WavFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                             CarriedChunks const& carried, Companding companding)
    : AudioFileWriter(file), headerPosition(output->GetPosition()), carriedSize(carried.GetStoredSize()),
      bigEndian(carried.IsBigEndian()), validBits(carried.GetValidBitsPerSample()),
      noSpeakerPositions(carried.ClaimsNoSpeakerPositions())
{
    metadata.formatName = AudioFileFormats::WavType;
    metadata.sampleRate = sampleRate;
    metadata.numChannels = static_cast<int>(numChannels);
    metadata.bitsPerSample = bitsPerSample;
    metadata.companding = companding;
    bool const headerWritten = writeHeader();
    // Header rewrites step over the carried chunks, which never change. A file without
    // all of its metadata is not exact: it is not kept.
    bool const carriedWritten = carriedSize == 0 || (output->SetPosition(headerPosition + fixedChunksSize()) &&
                                                     carried.WriteTo(*output));
    // The output is left at the first data byte, so samples are appended after the data chunk's
    // header.
    failed = !(headerWritten && carriedWritten && output->SetPosition(headerPosition + headerSize()));
}

bool WavFileWriter::completeFile()
{
    // The sample data starts right after the header, at a position that never changes.
    return completeData(headerPosition + headerSize());
}

unsigned long long WavFileWriter::fixedChunksSize() const
{
    return plainFixedChunksSize + (hasFactChunk() ? factChunkSize : 0);
}

bool WavFileWriter::isCompanded() const
{
    return metadata.companding != Companding::none;
}

bool WavFileWriter::hasFactChunk() const
{
    // Companded and float samples need "fact"; plain PCM is the only format without it.
    return isCompanded() || metadata.bitsPerSample >= 32;
}

unsigned long long WavFileWriter::headerSize() const
{
    // With no carried chunks this is 96 + 8 = 104 bytes, or 116 with "fact".
    return fixedChunksSize() + carriedSize + dataChunkHeaderSize;
}

bool WavFileWriter::writeHeader()
{
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const bits = static_cast<unsigned int>(metadata.bitsPerSample);
    unsigned int const bytesPerFrame = bits * numChannels / 8;
    auto const [dataBytes, riffSize, rf64] = currentSizes();
    // Extensible where the plain format cannot tell the layout: more than two channels,
    // RF64, or samples that fill only part of their bytes.
    bool const extensible = numChannels > 2 || rf64 || hasPaddedSamples();
    metadata.isRF64 = rf64;

    HeaderBytes header(bigEndian);
    header.WriteFourCC(rf64 ? "RF64" : bigEndian ? "RIFX" : "RIFF");
    header.Write32(rf64 ? allOnes : static_cast<unsigned int>(riffSize));
    header.WriteFourCC("WAVE");
    if (rf64)
    {
        header.WriteFourCC("ds64");
        header.Write32(ds64Size);
        header.Write64(riffSize);
        header.Write64(dataBytes);
        // The sample count is written only when a "fact" chunk exists; otherwise this field stays
        // 0.
        header.Write64(hasFactChunk() ? static_cast<unsigned long long>(metadata.lengthInSamples) : 0);
        header.WriteRepeatedByte(0, 4);
    }
    else
    {
        // The plain format of samples other than PCM carries its extension size, 0.
        unsigned int const junkSize =
            extensible ? ds64Size : plainJunkSize - (hasFactChunk() ? formatExtensionSizeField : 0);
        header.WriteFourCC("JUNK");
        header.Write32(junkSize);
        header.WriteRepeatedByte(0, junkSize);
    }

    header.WriteFourCC("fmt ");
    unsigned int const plainSize = plainFormatSize + (hasFactChunk() ? formatExtensionSizeField : 0);
    header.Write32(extensible ? extensibleFormatSize : plainSize);
    bool const aLaw = metadata.companding == Companding::aLaw;
    // Extensible takes precedence over every other tag. The sub-format written below then tells
    // A-law, µ-law, float or PCM.
    unsigned short const tag = extensible     ? WavFormatTag::extensible
                               : isCompanded() ? (aLaw ? WavFormatTag::aLaw : WavFormatTag::muLaw)
                               : bits < 32     ? WavFormatTag::pcm
                                               : WavFormatTag::ieeeFloat;
    header.Write16(tag);
    header.Write16(numChannels);
    header.Write32(static_cast<unsigned int>(metadata.sampleRate));
    header.Write32(static_cast<unsigned int>(bytesPerFrame * metadata.sampleRate));
    header.Write16(bytesPerFrame);
    header.Write16(bits);
    if (extensible)
    {
        // The extension holds 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for
        // the sub-format.
        header.Write16(22);
        header.Write16(hasPaddedSamples() ? static_cast<unsigned int>(validBits) : bits);
        header.Write32(noSpeakerPositions ? 0 : channelMaskFor(numChannels));
        writeSubFormat(header,
                       isCompanded() ? (aLaw ? aLawFormat : muLawFormat) : bits >= 32 ? IEEEFloatFormat : pcmFormat,
                       bigEndian);
    }
    else if (hasFactChunk())
        header.Write16(0);
    if (hasFactChunk())
    {
        // Frames per channel; in RF64 they stand in ds64.
        header.WriteFourCC("fact");
        header.Write32(4);
        header.Write32(rf64 ? allOnes : static_cast<unsigned int>(metadata.lengthInSamples));
    }
    // If any branch above wrote a different length, the chunks would overlap the carried chunks or
    // the data, so the header write is refused.
    bool const laidOut = header.GetSize() == fixedChunksSize();

    HeaderBytes dataChunk(bigEndian);
    dataChunk.WriteFourCC("data");
    dataChunk.Write32(rf64 ? allOnes : static_cast<unsigned int>(dataBytes));
    metadata.isFloatingPoint = bits >= 32;
    // The carried chunks between the two never change: without them, one write.
    FileWriter& out = *output;
    // Without carried chunks the data chunk's header follows the fixed chunks directly, so one
    // write covers both.
    if (carriedSize == 0)
    {
        header.Append(dataChunk);
        return laidOut && out.WriteAt(headerPosition, header.GetData(), header.GetSize());
    }
    return laidOut && out.WriteAt(headerPosition, header.GetData(), header.GetSize()) &&
           out.WriteAt(headerPosition + fixedChunksSize() + carriedSize, dataChunk.GetData(), dataChunk.GetSize());
}

WavFileWriter::Sizes WavFileWriter::currentSizes() const
{
    unsigned long long const dataBytes = static_cast<unsigned long long>(metadata.lengthInSamples) * bytesFor(1);
    // The RIFF size excludes the first 8 bytes and includes a pad byte after odd data. Example:
    // 8-bit mono with 3 frames and no carried chunks gives 104 - 8 + 3 + 1 = 100.
    unsigned long long const riffSize = headerSize() - 8 + dataBytes + (dataBytes & 1);
    // RF64 as soon as a 32-bit size would wrap, so no header ever lies about its sizes.
    return {dataBytes, riffSize, riffSize > std::numeric_limits<unsigned int>::max()};
}

std::optional<SampleEncoding> WavFileWriter::GetPackedSampleEncoding() const
{
    // The fourth field is set only for 8-bit PCM, the one WAV width stored as unsigned bytes.
    return SampleEncoding{metadata.bitsPerSample, bigEndian, metadata.isFloatingPoint,
                          metadata.bitsPerSample == 8 && !isCompanded(), metadata.companding};
}

bool WavFileWriter::hasPaddedSamples() const
{
    auto const bits = metadata.bitsPerSample;
    // Example: a validBits of 20 in 24-bit samples is padded. A validBits of 0 or 24 is not.
    return validBits > 0 && validBits < bits && bits < 32 && !isCompanded();
}

bool WavFileWriter::hasRoomFor(unsigned long long numSamples) const
{
    // RIFX has no 64-bit form: its sizes stay within 32 bits.
    unsigned long long const dataBytes = bytesTaken() + bytesFor(numSamples);
    // RIFF output can grow past 4 GiB because its header turns RF64, so only RIFX output is
    // bounded here.
    return !bigEndian || headerSize() - 8 + dataBytes + (dataBytes & 1) <= allOnes;
}

bool WavFileWriter::writeSamples(int const** samples, unsigned long long numSamples)
{
    // Codes are only carried over, never made from values here.
    if (isCompanded())
        return appendFrames(samples, numSamples, nullptr);
    return appendFrames(samples, numSamples,
                        bigEndian ? WriteHelperFor<AudioData::UInt8, AudioData::BigEndian>(metadata.bitsPerSample)
                                  : WriteHelperFor<AudioData::UInt8, AudioData::LittleEndian>(metadata.bitsPerSample));
}

} // namespace zet
