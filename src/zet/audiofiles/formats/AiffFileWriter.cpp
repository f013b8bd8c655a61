/*
 * Builds a fixed AIFF or AIFF-C header and appends samples behind it as big-endian frames.
 * CreateWriterFor picks the form, and the constructor writes the header for the frames counted so
 * far, then places the stream just past it. Each writeHeader call rewrites that header at
 * headerPosition with the current counts, so headerSize and writeHeader must agree byte for byte.
 */
#include "zet/audiofiles/formats/AiffFileWriter.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/formats/ExtendedSampleRate.h"
#include "zet/audiofiles/HeaderBytes.h"
#include "zet/audiofiles/WriteHelper.h"

#include <string_view>

namespace zet
{
namespace
{
constexpr unsigned int chunkHeaderSize = 8;
constexpr unsigned int formHeaderSize = 12; // with the form type
constexpr unsigned int versionChunkSize = 12;
constexpr unsigned int aifcVersion = 0xA2805140; // AIFF-C version 1
constexpr unsigned int commonSize = 18;
constexpr unsigned int soundDataFieldsSize = 8; // offset and block size
constexpr unsigned long long mebibyte = 1 << 20;
// Data stays below 4095 × 2^20 bytes, one MiB under 2^32, which leaves room for the header inside
// FORM's 32-bit size.
constexpr unsigned long long dataLimitInMebibytes = 4095;

/** An AIFF-C compression type and its name, as other programs write them. */
struct Compression
{
    char const* type;
    std::string_view name;
};

// Float samples of 64 bits name fl64 and every other float depth names fl32. Plain AIFF never
// writes a name.
Compression compressionOf(AiffFileWriter::Form form, int bitsPerSample)
{
    if (form == AiffFileWriter::Form::aifcFloat)
        return bitsPerSample == 64 ? Compression{"fl64", "64-bit floating point"}
                                   : Compression{"fl32", "32-bit floating point"};
    // Named as QuickTime names them, µ in Mac OS Roman.
    if (form == AiffFileWriter::Form::aifcALaw)
        return {"alaw", "ALaw 2:1"};
    if (form == AiffFileWriter::Form::aifcMuLaw)
        return {"ulaw", "\xB5Law 2:1"};
    return {"NONE", "not compressed"};
}

/** A Pascal string: its length byte, its bytes and a pad byte to an even size. */
unsigned int pascalStringSize(std::string_view text)
{
    // Example: "not compressed" has 14 bytes, 15 with its length byte, padded to 16.
    unsigned int const size = 1 + static_cast<unsigned int>(text.size());
    return size + (size & 1);
}

void writePascalString(HeaderBytes& header, std::string_view text)
{
    std::size_t const length = text.size();
    header.WriteRepeatedByte(static_cast<unsigned char>(length), 1);
    header.Write(text.data(), length);
    // A pad byte follows only an even length, since the length byte makes the total odd. This must
    // match pascalStringSize, or writeHeader's size check fails.
    header.WriteRepeatedByte(0, 1 - length % 2);
}
} // namespace

std::unique_ptr<AudioFileWriter> AiffFileWriter::CreateWriterFor(File const& file, double sampleRate,
                                                                 unsigned int numChannels, int bitsPerSample,
                                                                 bool overwrite, bool isFloatingPoint,
                                                                 File::TrashNotice const& movedToTrash,
                                                                 Companding companding, int validBits)
{
    if (!prepareOutput(file, sampleRate, bitsPerSample, isFloatingPoint, overwrite, movedToTrash))
        return nullptr;
    // Companding wins, then float of at least 32 bits. Narrower float falls to an integer form,
    // and only the extension chooses AIFF-C for integer samples.
    Form const form = companding == Companding::aLaw               ? Form::aifcALaw
                      : companding == Companding::muLaw            ? Form::aifcMuLaw
                      : isFloatingPoint && bitsPerSample >= 32     ? Form::aifcFloat
                      : file.HasFileExtension(".aifc")             ? Form::aifcUncompressed
                                                                   : Form::aiff;
    return keepIfStarted(
        std::make_unique<AiffFileWriter>(file, sampleRate, numChannels, bitsPerSample, form, validBits));
}

AiffFileWriter::AiffFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                               Form form_, int validBits_)
    : AudioFileWriter(file), form(form_), headerPosition(output->GetPosition()), validBits(validBits_)
{
    metadata.formatName = AudioFileFormats::AiffType;
    metadata.sampleRate = sampleRate;
    metadata.numChannels = static_cast<int>(numChannels);
    metadata.bitsPerSample = bitsPerSample;
    metadata.isFloatingPoint = form == Form::aifcFloat;
    metadata.companding = form == Form::aifcALaw    ? Companding::aLaw
                          : form == Form::aifcMuLaw ? Companding::muLaw
                                                    : Companding::none;
    // Fails if the header cannot be written or the stream cannot be placed at the first sample
    // byte.
    failed = !(writeHeader() && output->SetPosition(headerPosition + headerSize()));
}

bool AiffFileWriter::completeFile()
{
    // The header size depends only on form and depth, so the data start never moves as frames are
    // added.
    return completeData(headerPosition + headerSize());
}

unsigned long long AiffFileWriter::headerSize() const
{
    unsigned long long size = formHeaderSize + chunkHeaderSize + commonSize + chunkHeaderSize + soundDataFieldsSize;
    // Plain AIFF takes 12 + 8 + 18 + 8 + 8 = 54 bytes. AIFF-C adds FVER (12), the compression type
    // (4) and the padded name: 54 + 12 + 4 + 16 = 86 for "not compressed".
    if (form != Form::aiff)
        size += versionChunkSize + 4 + pascalStringSize(compressionOf(form, metadata.bitsPerSample).name);
    return size;
}

bool AiffFileWriter::writeHeader()
{
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const bits = static_cast<unsigned int>(metadata.bitsPerSample);
    auto const [numFrames, dataBytes, pad] = currentSizes();
    auto const size = static_cast<unsigned int>(headerSize());
    bool const aifc = form != Form::aiff;
    Compression const compression = compressionOf(form, metadata.bitsPerSample);

    HeaderBytes header(true);
    header.WriteFourCC("FORM");
    // Counts everything after FORM's own 8 bytes, including SSND's pad byte, which SSND's own size
    // leaves out. With 86 header bytes and 1001 data bytes: 86 - 8 + 1001 + 1 = 1080.
    header.Write32(size - chunkHeaderSize + dataBytes + pad);
    header.WriteFourCC(aifc ? "AIFC" : "AIFF");
    if (aifc)
    {
        header.WriteFourCC("FVER");
        header.Write32(4);
        header.Write32(aifcVersion);
    }
    header.WriteFourCC("COMM");
    header.Write32(commonSize + (aifc ? 4 + pascalStringSize(compression.name) : 0));
    header.Write16(numChannels);
    header.Write32(numFrames);
    // Samples of fewer valid bits than their bytes say so, left-justified in them.
    bool const padded = validBits > 0 && validBits < metadata.bitsPerSample && form != Form::aifcFloat &&
                        metadata.companding == Companding::none;
    // Example: 20 valid bits in 24-bit containers writes 20 here. AiffFileReader rounds 20 up to 3
    // bytes a sample and reports 20 valid bits.
    header.Write16(padded ? static_cast<unsigned int>(validBits) : bits);
    ExtendedSampleRate::Bytes const rate = ExtendedSampleRate::Encode(metadata.sampleRate);
    header.Write(rate.data(), rate.size());
    if (aifc)
    {
        header.Write(compression.type, 4);
        writePascalString(header, compression.name);
    }
    header.WriteFourCC("SSND");
    header.Write32(soundDataFieldsSize + dataBytes);
    // With a zero offset, AiffFileReader finds the first frame right after these two fields.
    header.Write32(0);
    header.Write32(0);
    // Catches any drift between headerSize and the bytes written before they reach the file.
    return header.GetSize() == size && output->WriteAt(headerPosition, header.GetData(), header.GetSize());
}

AiffFileWriter::Sizes AiffFileWriter::currentSizes() const
{
    // The count and size are cut to their 32-bit fields; hasRoomFor keeps the data under that
    // width. The pad is 1 for an odd byte count, such as 333 frames of one 8-bit channel.
    auto const numFrames = static_cast<unsigned int>(metadata.lengthInSamples);
    auto const dataBytes = static_cast<unsigned int>(bytesFor(1)) * numFrames;
    return {numFrames, dataBytes, dataBytes & 1};
}

std::optional<SampleEncoding> AiffFileWriter::GetPackedSampleEncoding() const
{
    return SampleEncoding{metadata.bitsPerSample, true, metadata.isFloatingPoint, false, metadata.companding};
}

bool AiffFileWriter::hasRoomFor(unsigned long long numSamples) const
{
    // Example: with 4094.5 MiB taken, one more MiB gives 4095.5, which divides down to 4095 and is
    // refused.
    return (bytesTaken() + bytesFor(numSamples)) / mebibyte < dataLimitInMebibytes;
}

bool AiffFileWriter::writeSamples(int const** samples, unsigned long long numSamples)
{
    // Codes are only carried over, never made from values here.
    return appendFrames(samples, numSamples,
                        metadata.companding != Companding::none
                            ? nullptr
                            : WriteHelperFor<AudioData::Int8, AudioData::BigEndian>(metadata.bitsPerSample));
}

} // namespace zet
