/*
 * Writes WAV files whose header is always 104 bytes long, so it can be rewritten in place. The
 * constructor writes a header for zero frames at the output's starting position. writeSamples
 * interleaves and packs each block and appends it, counting bytes and frames. The destructor pads
 * odd data and rewrites the header with the final sizes. The header becomes RF64 with a ds64 chunk
 * once the RIFF size passes 32 bits, and extensible for more than two channels or for RF64;
 * otherwise a JUNK chunk holds the room that ds64 would take.
 */
#include "audiofiles/WavFileWriter.h"

#include "audiofiles/AudioFileFormats.h"
#include "audiofiles/WavFormat.h"

#include <cstring>
#include <limits>

namespace zet
{
namespace
{
// Every layout sums to 104 bytes: the plain one is 12 + 60 of JUNK + 24 of fmt + 8 of data header,
// and the extensible and RF64 ones are 12 + 36 of JUNK or ds64 + 48 of fmt + 8; the RIFF size
// leaves out its first 8 bytes, hence 96.
constexpr unsigned long long headerSize = 104;
constexpr unsigned long long headerBytesAfterRiffSize = 96;
constexpr unsigned int plainJunkSize = 52;
// The ds64 body holds the RIFF and data sizes, then 12 zero bytes for the sample count and an
// empty table.
constexpr unsigned int ds64Size = 28;
constexpr unsigned int plainFormatSize = 16;
// The 16 plain bytes plus extension size, valid bits, channel mask and the 16-byte sub-format.
constexpr unsigned int extensibleFormatSize = 40;
// Goes in the 32-bit size fields of RF64, whose real sizes live in ds64.
constexpr unsigned int allOnes = 0xFFFFFFFF;

void writeFourCC(FileWriter& out, char const (&code)[5])
{
    out.Write(code, 4);
}

unsigned int channelMaskFor(unsigned int numChannels)
{
    // Only these counts get a mask; any other count writes 0.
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

void writeSubFormat(FileWriter& out, WavSubFormat const& subFormat)
{
    out.Write(subFormat.data(), subFormat.size());
}

/** Interleaves the channels, keeping the most significant bytes of each value. */
template <unsigned int bytesPerSample>
void pack(unsigned char* dest, int const** samples, unsigned int numChannels, unsigned long long numSamples)
{
    // Each channel starts at its byte offset within the frame, then steps one whole frame,
    // numChannels * bytesPerSample bytes, at a time.
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        int const* source = samples[channel];
        unsigned char* out = dest + channel * bytesPerSample;
        std::size_t const stride = static_cast<std::size_t>(numChannels) * bytesPerSample;
        for (unsigned long long frame = 0; frame < numSamples; ++frame, out += stride)
        {
            auto const value = static_cast<unsigned int>(source[frame]);
            // 8-bit WAV samples are unsigned, so the top byte is offset by 128: 0 gives 128 and
            // the most negative value gives 0.
            if constexpr (bytesPerSample == 1)
                out[0] = static_cast<unsigned char>((value >> 24) + 128);
            else
            {
                // The top bytes are stored little-endian: for 16 bits, byte 0 takes bits 16-23 and
                // byte 1 bits 24-31, dropping the low 16.
                for (unsigned int byte = 0; byte < bytesPerSample; ++byte)
                    out[byte] = static_cast<unsigned char>(value >> (8 * (4 - bytesPerSample + byte)));
            }
        }
    }
}
} // namespace

std::unique_ptr<AudioFileWriter> WavFileWriter::CreateWriterFor(File const& file, double sampleRate,
                                                                unsigned int numChannels, int bitsPerSample,
                                                                bool overwrite)
{
    // prepareOutput checks depth, rate and the overwrite policy; its false, for a folder that
    // cannot be created, gives null.
    if (!prepareOutput(file, sampleRate, bitsPerSample, overwrite))
        return nullptr;
    return std::make_unique<WavFileWriter>(file, sampleRate, numChannels, bitsPerSample);
}

WavFileWriter::WavFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample)
    : AudioFileWriter(file), headerPosition(output->GetPosition())
{
    metadata.formatName = AudioFileFormats::WavType;
    metadata.sampleRate = sampleRate;
    metadata.numChannels = static_cast<int>(numChannels);
    metadata.bitsPerSample = bitsPerSample;
    // A header for zero frames goes first, so the data always starts at headerPosition + 104.
    writeHeader();
}

WavFileWriter::~WavFileWriter()
{
    // An odd data length needs one pad byte; it is not counted in numBytesWritten, and riffSize
    // adds it separately.
    if (numBytesWritten % 2 == 1)
    {
        // After a failed write the output may stand elsewhere: the pad goes right after the data.
        output->SetPosition(headerPosition + headerSize + numBytesWritten);
        output->WriteByte(0);
    }
    // The final rewrite gives the header the sizes of everything written, also after a failed
    // write.
    writeHeader();
}

void WavFileWriter::writeHeader()
{
    FileWriter& out = *output;
    out.SetPosition(headerPosition);

    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const bits = static_cast<unsigned int>(metadata.bitsPerSample);
    unsigned int const bytesPerFrame = bits * numChannels / 8;
    unsigned long long const dataBytes = static_cast<unsigned long long>(metadata.lengthInSamples) * bytesPerFrame;
    // For example, 1001 data bytes give 1001 + 96 + 1 = 1098.
    unsigned long long const riffSize = dataBytes + headerBytesAfterRiffSize + (dataBytes & 1);
    // RF64 as soon as a 32-bit size would wrap, so no header ever lies about its sizes.
    bool const rf64 = riffSize > std::numeric_limits<unsigned int>::max();
    // Extensible beyond stereo, and always with RF64, so that the 40-byte fmt chunk keeps the
    // 104-byte layout.
    bool const extensible = numChannels > 2 || rf64;
    metadata.isRF64 = rf64;

    writeFourCC(out, rf64 ? "RF64" : "RIFF");
    out.WriteInt(static_cast<int>(rf64 ? allOnes : static_cast<unsigned int>(riffSize)));
    writeFourCC(out, "WAVE");
    if (rf64)
    {
        writeFourCC(out, "ds64");
        out.WriteInt(ds64Size);
        out.WriteInt64(static_cast<long long>(riffSize));
        out.WriteInt64(static_cast<long long>(dataBytes));
        out.WriteRepeatedByte(0, 12);
    }
    else
    {
        // JUNK takes the place that ds64 would have, 28 bytes beside an extensible fmt and 52
        // beside a plain one, so a later switch to RF64 overwrites it without moving the data.
        unsigned int const junkSize = extensible ? ds64Size : plainJunkSize;
        writeFourCC(out, "JUNK");
        out.WriteInt(static_cast<int>(junkSize));
        out.WriteRepeatedByte(0, junkSize);
    }

    writeFourCC(out, "fmt ");
    out.WriteInt(static_cast<int>(extensible ? extensibleFormatSize : plainFormatSize));
    // Plain headers use PCM below 32 bits and float at 32; extensible ones carry the same choice
    // in the sub-format.
    unsigned short const tag = extensible ? WavFormatTag::extensible
                               : bits < 32 ? WavFormatTag::pcm
                                           : WavFormatTag::ieeeFloat;
    out.WriteShort(static_cast<short>(tag));
    out.WriteShort(static_cast<short>(numChannels));
    out.WriteInt(static_cast<int>(metadata.sampleRate));
    // Average bytes per second: 6 bytes per frame at 48,000 Hz give 288,000.
    out.WriteInt(static_cast<int>(bytesPerFrame * metadata.sampleRate));
    out.WriteShort(static_cast<short>(bytesPerFrame));
    out.WriteShort(static_cast<short>(bits));
    if (extensible)
    {
        out.WriteShort(22);
        out.WriteShort(static_cast<short>(bits));
        out.WriteInt(static_cast<int>(channelMaskFor(numChannels)));
        writeSubFormat(out, bits >= 32 ? IEEEFloatFormat : pcmFormat);
    }

    writeFourCC(out, "data");
    out.WriteInt(static_cast<int>(rf64 ? allOnes : static_cast<unsigned int>(dataBytes)));
    // 32 bits is always written as float, which tells the base class to hand over float bits
    // rather than integers.
    metadata.isFloatingPoint = bits == 32;
}

bool WavFileWriter::writeSamples(int const** samples, unsigned long long numSamples)
{
    // Once a write has failed, every later block is refused.
    if (writeFailed)
        return false;
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    // For example, 2 channels and 1000 frames at 24 bits give 6000 bytes.
    unsigned long long const numBytes = numChannels * numSamples * static_cast<unsigned int>(metadata.bitsPerSample) / 8;
    packedBytes.EnsureSize(numBytes, false);
    auto* dest = reinterpret_cast<unsigned char*>(packedBytes.GetData());
    switch (metadata.bitsPerSample)
    {
    case 8:
        pack<1>(dest, samples, numChannels, numSamples);
        break;
    case 16:
        pack<2>(dest, samples, numChannels, numSamples);
        break;
    case 24:
        pack<3>(dest, samples, numChannels, numSamples);
        break;
    case 32:
        pack<4>(dest, samples, numChannels, numSamples);
        break;
    default:
        break;
    }

    // On a failed write the header is rewritten for the frames counted before this block, so the
    // file stays readable up to there.
    if (!output->Write(dest, numBytes))
    {
        writeHeader();
        writeFailed = true;
        return false;
    }
    numBytesWritten += numBytes;
    metadata.lengthInSamples += static_cast<long long>(numSamples);
    return true;
}

} // namespace zet
