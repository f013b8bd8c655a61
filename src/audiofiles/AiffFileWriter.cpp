/*
 * Writes uncompressed AIFF: the constructor writes a 54-byte header at the output's current
 * position, writeSamples appends big-endian integer frames after it, and the destructor pads
 * odd-length data to an even size and writes the header again over the same bytes with the sizes
 * reached. Blocks that would take the data to 4095 MiB or more are refused, so the 32-bit size
 * fields never overflow.
 */
#include "audiofiles/AiffFileWriter.h"

#include "audiofiles/AudioFileFormats.h"
#include "audiofiles/ExtendedSampleRate.h"
#include "audiofiles/FourCC.h"

namespace zet
{
namespace
{
// FORM id, size and AIFF type (12) + COMM id, size and body (8 + 18) + SSND id, size, offset and
// block size (16) = 54.
constexpr unsigned long long headerSize = 54;
// 54 minus the 8 bytes of the FORM id and size field.
constexpr unsigned int formBytesBeforeData = 46; // header bytes after the FORM size field
// Channels (2) + frame count (4) + bits (2) + 80-bit extended rate (10).
constexpr unsigned int commonSize = 18;
constexpr unsigned int soundDataFieldsSize = 8; // offset and block size
constexpr unsigned long long mebibyte = 1 << 20;
// 4095 MiB is 4293918720 bytes, which leaves room for the 46 header bytes and a pad byte below
// 2^32.
constexpr unsigned long long dataLimitInMebibytes = 4095;
} // namespace

std::unique_ptr<AudioFileWriter> AiffFileWriter::CreateWriterFor(File const& file, double sampleRate,
                                                                 unsigned int numChannels, int bitsPerSample,
                                                                 bool overwrite)
{
    // Returns null when prepareOutput refuses the file, rate or depth.
    if (!prepareOutput(file, sampleRate, bitsPerSample, overwrite))
        return nullptr;
    return std::make_unique<AiffFileWriter>(file, sampleRate, numChannels, bitsPerSample);
}

AiffFileWriter::AiffFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample)
    : AudioFileWriter(file), headerPosition(output->GetPosition())
{
    metadata.formatName = AudioFileFormats::AiffType;
    metadata.sampleRate = sampleRate;
    metadata.numChannels = static_cast<int>(numChannels);
    metadata.bitsPerSample = bitsPerSample;
    // Writes the header early so that samples start right after it.
    writeHeader();
}

AiffFileWriter::~AiffFileWriter()
{
    // AIFF chunks must be even-sized: one pad byte follows odd-sized data.
    padOddData(headerPosition + headerSize + numBytesWritten);
    writeHeader();
}

void AiffFileWriter::writeHeader()
{
    FileWriter& out = *output;
    out.SetPosition(headerPosition);

    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const bits = static_cast<unsigned int>(metadata.bitsPerSample);
    auto const numFrames = static_cast<unsigned int>(metadata.lengthInSamples);
    // Bytes per frame times frames: 24-bit stereo with 1000 frames gives 48 / 8 * 1000 = 6000;
    // 8-bit mono with 3 frames gives 3, so pad is 1.
    unsigned int const dataBytes = (bits * numChannels) / 8 * numFrames;
    unsigned int const pad = dataBytes & 1;

    WriteFourCC(out, "FORM");
    // The FORM size counts the pad byte but the SSND size does not: with 3 data bytes FORM holds
    // 46 + 3 + 1 = 50 and SSND holds 8 + 3 = 11.
    out.WriteIntBigEndian(static_cast<int>(formBytesBeforeData + dataBytes + pad));
    WriteFourCC(out, "AIFF");
    WriteFourCC(out, "COMM");
    out.WriteIntBigEndian(commonSize);
    out.WriteShortBigEndian(static_cast<short>(numChannels));
    out.WriteIntBigEndian(static_cast<int>(numFrames));
    out.WriteShortBigEndian(static_cast<short>(bits));
    ExtendedSampleRate::Bytes const rate = ExtendedSampleRate::Encode(metadata.sampleRate);
    out.Write(rate.data(), rate.size());
    WriteFourCC(out, "SSND");
    out.WriteIntBigEndian(static_cast<int>(soundDataFieldsSize + dataBytes));
    // Offset 0 and block size 0: samples begin right after these fields, with no alignment.
    out.WriteIntBigEndian(0);
    out.WriteIntBigEndian(0);
}

bool AiffFileWriter::writeSamples(int const** samples, unsigned long long numSamples)
{
    if (writeFailed)
        return false;
    // Checked before writing, with the bytes this block would add, so no partial block is written
    // past the limit.
    if ((numBytesWritten + bytesFor(numSamples)) / mebibyte >= dataLimitInMebibytes)
        return refuseFromNow();
    return appendFrames(samples, numSamples,
                        WriteHelperFor<AudioData::Int8, AudioData::BigEndian>(metadata.bitsPerSample));
}

} // namespace zet
