/*
 * Writes WAV samples behind a header whose fixed chunks take the same bytes in every form (RIFF,
 * big-endian RIFX, or RF64 once a size passes 32 bits), so the carried chunks and the sample data
 * never move. The constructor writes the header and then fills the gap it leaves with the carried
 * chunks. After that, writeSizes patches only the size fields, or rewrites the whole header when
 * the form switches to RF64. currentSizes derives every size from the samples written, and
 * hasRoomFor keeps RIFX within 32-bit sizes.
 */
#include "zet/audiofiles/WavFileWriter.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/FourCC.h"
#include "zet/audiofiles/WavFormat.h"
#include "zet/audiofiles/WriteHelper.h"

#include <limits>

namespace zet
{
namespace
{
// RIFF header, JUNK or ds64 and "fmt " always take this much, formats other than PCM
// with the "fact" chunk they need; the data chunk's header follows the carried chunks.
constexpr unsigned long long plainFixedChunksSize = 96;
constexpr unsigned int factChunkSize = 12;
constexpr unsigned int formatExtensionSizeField = 2;
constexpr unsigned long long dataChunkHeaderSize = 8;
constexpr unsigned long long riffSizeOffset = 4;
constexpr unsigned long long ds64SizesOffset = 20;
// JUNK reserves what the larger chunks would take: its 52 bytes plus the plain 16-byte format
// equal ds64's 28 plus the extensible format's 40, each with an 8-byte chunk header.
constexpr unsigned int plainJunkSize = 52;
constexpr unsigned int ds64Size = 28;
constexpr unsigned int plainFormatSize = 16;
constexpr unsigned int extensibleFormatSize = 40;
constexpr unsigned int allOnes = 0xFFFFFFFF;

// Channel counts without a listed mask get 0, mono included.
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

// For big-endian output the WithTagSwapped form of the sub-format is written, so its leading tag
// follows the file's byte order.
void writeSubFormat(FileWriter& out, WavSubFormat const& subFormat, bool bigEndian)
{
    WavSubFormat const stored = bigEndian ? WithTagSwapped(subFormat) : subFormat;
    out.Write(stored.data(), stored.size());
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
    if (!prepareOutput(file, sampleRate, bitsPerSample, bitsPerSample >= 32, overwrite, movedToTrash))
        return nullptr;
    return keepIfStarted(
        std::make_unique<WavFileWriter>(file, sampleRate, numChannels, bitsPerSample, carried, companding));
}

WavFileWriter::WavFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                             CarriedChunks const& carried, Companding companding)
    : AudioFileWriter(file), headerPosition(output->GetPosition()), carriedSize(carried.GetStoredSize()),
      bigEndian(carried.IsBigEndian()), validBits(carried.GetValidBitsPerSample())
{
    metadata.formatName = AudioFileFormats::WavType;
    metadata.sampleRate = sampleRate;
    metadata.numChannels = static_cast<int>(numChannels);
    metadata.bitsPerSample = bitsPerSample;
    metadata.companding = companding;
    // The first header leaves a gap of carriedSize bytes between the fixed chunks and the data
    // chunk header.
    bool const headerWritten = writeHeader();
    // Header rewrites step over the carried chunks, which never change. A file without
    // all of its metadata is not exact: it is not kept.
    bool const carriedWritten = carriedSize == 0 || (output->SetPosition(headerPosition + fixedChunksSize()) &&
                                                     carried.WriteTo(*output) &&
                                                     output->SetPosition(headerPosition + headerSize()));
    // With nothing carried no seek is needed, because writeHeader already ended at headerSize,
    // where the samples start.
    failed = !(headerWritten && carriedWritten);
}

bool WavFileWriter::finishFile()
{
    // completeFile gets the offset just past the last sample byte written.
    return completeFile(headerPosition + headerSize() + numBytesWritten);
}

unsigned long long WavFileWriter::fixedChunksSize() const
{
    // 96 bytes, or 108 with the fact chunk.
    return plainFixedChunksSize + (hasFactChunk() ? factChunkSize : 0);
}

bool WavFileWriter::isCompanded() const
{
    return metadata.companding != Companding::none;
}

bool WavFileWriter::hasFactChunk() const
{
    // Companded codes and samples of 32 bits or more, which writeHeader tags as floats, are not
    // PCM and so take the fact chunk.
    return isCompanded() || metadata.bitsPerSample >= 32;
}

unsigned long long WavFileWriter::headerSize() const
{
    // For 24-bit PCM with 20 carried bytes this is 96 + 20 + 8 = 124, the first sample's offset
    // from headerPosition.
    return fixedChunksSize() + carriedSize + dataChunkHeaderSize;
}

bool WavFileWriter::writeHeader()
{
    FileWriter& out = *output;
    if (!out.SetPosition(headerPosition))
        return false;

    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const bits = static_cast<unsigned int>(metadata.bitsPerSample);
    // Two 24-bit channels give 6 bytes per frame.
    unsigned int const bytesPerFrame = bits * numChannels / 8;
    auto const [dataBytes, riffSize, rf64] = currentSizes();
    // Extensible where the plain format cannot tell the layout: more than two channels,
    // RF64, or samples that fill only part of their bytes.
    bool const extensible = numChannels > 2 || rf64 || hasPaddedSamples();
    // Kept so that writeSizes can tell when the form must change.
    metadata.isRF64 = rf64;
    auto const write16 = [&](int value) {
        return bigEndian ? out.WriteShortBigEndian(static_cast<short>(value)) : out.WriteShort(static_cast<short>(value));
    };
    auto const write32 = [&](int value) { return bigEndian ? out.WriteIntBigEndian(value) : out.WriteInt(value); };

    // hasRoomFor keeps RIFX sizes within 32 bits, which is where RF64 begins.
    WriteFourCC(out, rf64 ? "RF64" : bigEndian ? "RIFX" : "RIFF");
    // RF64 puts all ones in the 32-bit size and the real size in ds64.
    write32(static_cast<int>(rf64 ? allOnes : static_cast<unsigned int>(riffSize)));
    WriteFourCC(out, "WAVE");
    // ds64 holds the RIFF size, the data size and the sample count as 64-bit values, then four
    // zero bytes: 28 bytes, filling what JUNK reserved.
    if (rf64)
    {
        WriteFourCC(out, "ds64");
        write32(ds64Size);
        out.WriteInt64(static_cast<long long>(riffSize));
        out.WriteInt64(static_cast<long long>(dataBytes));
        out.WriteInt64(hasFactChunk() ? metadata.lengthInSamples : 0);
        out.WriteRepeatedByte(0, 4);
    }
    else
    {
        // The plain format of samples other than PCM carries its extension size, 0.
        unsigned int const junkSize =
            extensible ? ds64Size : plainJunkSize - (hasFactChunk() ? formatExtensionSizeField : 0);
        // JUNK shrinks by what the format grows: 50 bytes beside the fact chunk's 18-byte format,
        // and 28 beside the 40-byte extensible one.
        WriteFourCC(out, "JUNK");
        write32(static_cast<int>(junkSize));
        out.WriteRepeatedByte(0, junkSize);
    }

    WriteFourCC(out, "fmt ");
    unsigned int const plainSize = plainFormatSize + (hasFactChunk() ? formatExtensionSizeField : 0);
    write32(static_cast<int>(extensible ? extensibleFormatSize : plainSize));
    bool const aLaw = metadata.companding == Companding::aLaw;
    // Extensible takes precedence over every other tag; otherwise companding picks A-law or
    // mu-law, and the bit depth picks PCM below 32 bits or IEEE float.
    unsigned short const tag = extensible     ? WavFormatTag::extensible
                               : isCompanded() ? (aLaw ? WavFormatTag::aLaw : WavFormatTag::muLaw)
                               : bits < 32     ? WavFormatTag::pcm
                                               : WavFormatTag::ieeeFloat;
    write16(static_cast<short>(tag));
    write16(static_cast<short>(numChannels));
    write32(static_cast<int>(metadata.sampleRate));
    // Bytes a second: 4-byte frames at 44100 Hz give 176400, and CreateWriterFor has already
    // checked that this fits in 32 bits.
    write32(static_cast<int>(bytesPerFrame * metadata.sampleRate));
    write16(static_cast<short>(bytesPerFrame));
    write16(static_cast<short>(bits));
    if (extensible)
    {
        // The extension size counts the 2-byte valid bits, the 4-byte channel mask and the 16-byte
        // sub-format.
        write16(22);
        // 20 valid bits in 24-bit containers write 20 here.
        write16(static_cast<short>(hasPaddedSamples() ? validBits : static_cast<int>(bits)));
        write32(static_cast<int>(channelMaskFor(numChannels)));
        writeSubFormat(out,
                       isCompanded() ? (aLaw ? aLawFormat : muLawFormat) : bits >= 32 ? IEEEFloatFormat : pcmFormat,
                       bigEndian);
    }
    else if (hasFactChunk())
        write16(0);
    if (hasFactChunk())
    {
        // Frames per channel; in RF64 they stand in ds64.
        WriteFourCC(out, "fact");
        write32(4);
        write32(static_cast<int>(rf64 ? allOnes : static_cast<unsigned int>(metadata.lengthInSamples)));
    }

    // Every write advances the output by the bytes it wrote.
    bool const fixedChunksWritten = out.GetPosition() == headerPosition + fixedChunksSize();
    // The data chunk header goes after the carried chunks, whose bytes are not touched here.
    out.SetPosition(headerPosition + fixedChunksSize() + carriedSize);
    WriteFourCC(out, "data");
    write32(static_cast<int>(rf64 ? allOnes : static_cast<unsigned int>(dataBytes)));
    // Depths of 32 bits and more are always floats here, matching the tag and fact chunk rules.
    metadata.isFloatingPoint = bits >= 32;
    // False when any chunk took other than its fixed bytes.
    return fixedChunksWritten && out.GetPosition() == headerPosition + headerSize();
}

bool WavFileWriter::writeSizes()
{
    auto const [dataBytes, riffSize, rf64] = currentSizes();
    // Because the fixed chunks take the same bytes in either form, rewriting the header moves
    // nothing after it.
    if (rf64 != metadata.isRF64)
        return writeHeader(); // the header changes its form
    FileWriter& out = *output;
    // ds64's three 64-bit fields lie at 20, 28 and 36 bytes from the header's start.
    if (rf64)
        return out.WriteInt64At(headerPosition + ds64SizesOffset, static_cast<long long>(riffSize)) &&
               out.WriteInt64At(headerPosition + ds64SizesOffset + 8, static_cast<long long>(dataBytes)) &&
               (!hasFactChunk() || out.WriteInt64At(headerPosition + ds64SizesOffset + 16, metadata.lengthInSamples));
    auto const write32At = [&](unsigned long long at, unsigned long long value) {
        // Outside RF64 riffSize fits in 32 bits, and the data size is smaller still.
        auto const field = static_cast<int>(static_cast<unsigned int>(value));
        return bigEndian ? out.WriteIntBigEndianAt(at, field) : out.WriteIntAt(at, field);
    };
    // The fact chunk's count ends the fixed chunks; the data chunk's size is the header's last field.
    return write32At(headerPosition + riffSizeOffset, riffSize) &&
           write32At(headerPosition + headerSize() - 4, dataBytes) &&
           (!hasFactChunk() ||
            write32At(headerPosition + fixedChunksSize() - 4, static_cast<unsigned long long>(metadata.lengthInSamples)));
}

WavFileWriter::Sizes WavFileWriter::currentSizes() const
{
    unsigned long long const dataBytes = static_cast<unsigned long long>(metadata.lengthInSamples) * bytesFor(1);
    // An odd data size counts the pad byte: with no carried chunks the header is 104 bytes, and 3
    // data bytes give 104 - 8 + 3 + 1 = 100.
    unsigned long long const riffSize = headerSize() - 8 + dataBytes + (dataBytes & 1);
    // RF64 as soon as a 32-bit size would wrap, so no header ever lies about its sizes.
    return {dataBytes, riffSize, riffSize > std::numeric_limits<unsigned int>::max()};
}

std::optional<SampleEncoding> WavFileWriter::GetPackedSampleEncoding() const
{
    // 8-bit samples that are not companded are marked unsigned.
    return SampleEncoding{metadata.bitsPerSample, bigEndian, metadata.isFloatingPoint,
                          metadata.bitsPerSample == 8 && !isCompanded(), metadata.companding};
}

bool WavFileWriter::hasPaddedSamples() const
{
    auto const bits = metadata.bitsPerSample;
    // Valid bits taken from the carried chunks that fall below the container width: 20 of 24 is
    // padded, while 32-bit and companded samples never are.
    return validBits > 0 && validBits < bits && bits < 32 && !isCompanded();
}

bool WavFileWriter::hasRoomFor(unsigned long long numSamples) const
{
    // RIFX has no 64-bit form: its sizes stay within 32 bits.
    unsigned long long const dataBytes = numBytesWritten + bytesFor(numSamples);
    // Little-endian files always have room, since RF64 takes over; RIFX with a 104-byte header
    // holds at most 4294967198 data bytes.
    return !bigEndian || headerSize() - 8 + dataBytes + (dataBytes & 1) <= allOnes;
}

bool WavFileWriter::writeSamples(int const** samples, unsigned long long numSamples)
{
    // Codes are only carried over, never made from values here.
    if (isCompanded())
        return appendFrames(samples, numSamples, nullptr);
    // Other depths go through the write helper for their bit depth, with 8-bit samples as unsigned
    // bytes.
    return appendFrames(samples, numSamples,
                        bigEndian ? WriteHelperFor<AudioData::UInt8, AudioData::BigEndian>(metadata.bitsPerSample)
                                  : WriteHelperFor<AudioData::UInt8, AudioData::LittleEndian>(metadata.bitsPerSample));
}

} // namespace zet
