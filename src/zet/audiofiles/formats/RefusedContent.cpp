#include "zet/audiofiles/formats/RefusedContent.h"

#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/files/InputStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace zet
{
namespace
{
struct NamedTag
{
    unsigned short tag;
    char const* name;
};

// The registered tags of the lossy encodings met in WAV files.
constexpr NamedTag lossyWavTags[] = {
    {0x0002, "Microsoft ADPCM"}, {0x0010, "OKI ADPCM"},   {0x0011, "IMA ADPCM"},   {0x0014, "G.723 ADPCM"},
    {0x0022, "TrueSpeech"},      {0x0031, "GSM 6.10"},    {0x0040, "G.721 ADPCM"}, {0x0045, "G.726 ADPCM"},
    {0x0050, "MPEG audio"},      {0x0055, "MP3"},         {0x00FF, "AAC"},         {0x0160, "Windows Media Audio"},
    {0x0161, "Windows Media Audio"}, {0x0162, "Windows Media Audio"}, {0x0163, "Windows Media Audio"},
    {0x1600, "AAC"},             {0x1610, "AAC"},         {0x2000, "AC-3"},        {0x2001, "DTS"},
    {0x4143, "AAC"},             {0x674F, "Ogg Vorbis"},  {0x6750, "Ogg Vorbis"},  {0x6751, "Ogg Vorbis"},
    {0x676F, "Ogg Vorbis"},      {0x6770, "Ogg Vorbis"},  {0x6771, "Ogg Vorbis"},  {0x704F, "Opus"},
    {0xA106, "AAC"},             {0xA109, "Speex"},
};

struct NamedFormatId
{
    char id[5];
    char const* name;
};

// CAF's and AIFF-C's format ids of lossy encodings.
constexpr NamedFormatId lossyCafFormats[] = {
    {"aac ", "AAC"},       {"aach", "AAC"},       {"aacl", "AAC"},       {"aacp", "AAC"},
    {".mp1", "MPEG audio"}, {".mp2", "MPEG audio"}, {".mp3", "MP3"},      {"ima4", "IMA ADPCM"},
    {"ms\0\x02", "Microsoft ADPCM"}, {"ms\0\x11", "IMA ADPCM"},   {"agsm", "GSM 6.10"},
    {"MAC3", "MACE"},      {"MAC6", "MACE"},      {"ilbc", "iLBC"},      {"Qclp", "QCELP"},
    {"QDMC", "QDesign"},   {"QDM2", "QDesign"},   {"samr", "AMR"},       {"opus", "Opus"},
    {"ac-3", "AC-3"},      {"ec-3", "E-AC-3"},    {"GSM ", "GSM 6.10"},
};

// Ogg streams whose first packet begins with these bytes, and where it holds the channel
// count (one byte, or four for Speex) and the rate (Opus decodes at 48000 Hz whatever it holds).
// FLAC in Ogg is lossless, but neither decoded nor written here.
struct NamedPacket
{
    char const* magic;
    long long size;
    char const* name;
    int channelsAt;
    bool wideChannelCount;
    int rateAt;
};
constexpr NamedPacket lossyOggPackets[] = {
    {"Speex   ", 8, "Speex", 48, true, 36},
    {"\x01vorbis", 7, "Ogg Vorbis", 11, false, 12},
    {"OpusHead", 8, "Opus", 9, false, -1},
    {"\x7F" "FLAC", 5, "Ogg FLAC", -1, false, -1},
};

constexpr unsigned char wave64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                                          0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr unsigned char wave64Format[16] = {'f',  'm',  't',  ' ',  0xF3, 0xAC, 0xD3, 0x11,
                                            0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr unsigned char wave64Data[16] = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                          0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

unsigned int bigEndian32(unsigned char const* bytes)
{
    return static_cast<unsigned int>(bytes[0]) << 24 | static_cast<unsigned int>(bytes[1]) << 16 |
           static_cast<unsigned int>(bytes[2]) << 8 | bytes[3];
}

unsigned int littleEndian32(unsigned char const* bytes)
{
    return static_cast<unsigned int>(bytes[3]) << 24 | static_cast<unsigned int>(bytes[2]) << 16 |
           static_cast<unsigned int>(bytes[1]) << 8 | bytes[0];
}

/** Reads exactly count bytes at position; false when the stream holds fewer. */
bool readAt(InputStream& input, long long position, unsigned char* bytes, long long count)
{
    return input.SetPosition(position) && input.ReadFully(bytes, count) == count;
}

/** The first chunk of a Wave64 stream whose GUID is id, its body as its header declares
    it, which may run past the end of a stream cut short; none when the stream is no Wave64
    stream or its chunks break off before it. The riff GUID, its size and the wave GUID
    come first; then chunks of a GUID, a 64-bit size that counts the 24 header bytes, and
    the body padded to 8 bytes. */
std::optional<Wave64Chunk> findWave64Chunk(InputStream& input, unsigned char const (&id)[16])
{
    constexpr long long chunkHeaderSize = 24;
    unsigned char riff[16];
    if (!readAt(input, 0, riff, sizeof(riff)) || !std::equal(std::begin(riff), std::end(riff), std::begin(wave64Riff)))
        return std::nullopt;
    long long const length = input.GetTotalLength();
    for (long long position = 40; position <= length - chunkHeaderSize;)
    {
        unsigned char header[chunkHeaderSize];
        if (!readAt(input, position, header, chunkHeaderSize))
            break;
        auto const size = static_cast<long long>(static_cast<std::uint64_t>(littleEndian32(header + 20)) << 32 |
                                                 littleEndian32(header + 16));
        if (size < chunkHeaderSize)
            break;
        if (std::equal(std::begin(id), std::end(id), header))
            return Wave64Chunk{position + chunkHeaderSize, size - chunkHeaderSize};
        if (size > length - position)
            break;
        position += (size + 7) / 8 * 8;
    }
    return std::nullopt;
}

std::optional<RefusedContent> inWave64(InputStream& input)
{
    auto const format = Wave64Chunk::FindFormatIn(input);
    // Format tag, channels, rate; an extensible format's sub-format from byte 24.
    unsigned char fields[40] = {};
    if (!format.has_value() || format->bodySize < 8 || !readAt(input, format->bodyStart, fields, 8))
        return std::nullopt;
    auto tag = static_cast<unsigned short>(fields[0] | fields[1] << 8);
    if (tag == WavFormatTag::extensible && format->bodySize >= 40 && readAt(input, format->bodyStart, fields, 40))
        tag = static_cast<unsigned short>(fields[24] | fields[25] << 8);
    String const name = RefusedContent::NameOfWavFormatTag(tag);
    if (name.IsEmpty())
        return std::nullopt;
    return RefusedContent{name, fields[2] | fields[3] << 8, static_cast<double>(littleEndian32(fields + 4))};
}

std::optional<RefusedContent> inCaf(InputStream& input)
{
    // "caff", version and flags, then the description chunk: type, 64-bit size, the rate
    // as a big-endian double, the format id, flags, bytes and frames per packet, channels.
    unsigned char header[48];
    if (!readAt(input, 0, header, sizeof(header)) || std::memcmp(header, "caff", 4) != 0 ||
        std::memcmp(header + 8, "desc", 4) != 0)
        return std::nullopt;
    String const name = RefusedContent::NameOfAppleFormatId(header + 28);
    if (name.IsEmpty())
        return std::nullopt;
    std::uint64_t rateBits = 0;
    for (int i = 0; i < 8; ++i)
        rateBits = rateBits << 8 | header[20 + i];
    auto const channels = static_cast<int>(std::min(bigEndian32(header + 44), 0x7FFFFFFFu));
    return RefusedContent{name, channels, std::bit_cast<double>(rateBits)};
}

constexpr long long flacStreamInfoAt = 9 + 8;

/** Rate and channels from a FLAC stream information block's first 13 bytes. */
void describeFlacStreamInfo(unsigned char const* info, RefusedContent& content)
{
    content.sampleRate = static_cast<double>(info[10] << 12 | info[11] << 4 | info[12] >> 4);
    content.numChannels = ((info[12] >> 1) & 7) + 1;
}

/** A native FLAC stream of a depth that libsndfile does not decode (it takes 8, 16 and 24
    bits), named by its depth. */
std::optional<RefusedContent> inFlac(InputStream& input)
{
    unsigned char head[8 + 14];
    if (!readAt(input, 0, head, sizeof(head)) || std::memcmp(head, "fLaC", 4) != 0 || (head[4] & 0x7F) != 0)
        return std::nullopt;
    unsigned char const* const info = head + 8;
    int const bits = ((info[12] & 1) << 4 | info[13] >> 4) + 1;
    if (bits == 8 || bits == 16 || bits == 24)
        return std::nullopt;
    RefusedContent content{String(bits) + "-bit FLAC"};
    describeFlacStreamInfo(info, content);
    return content;
}

std::optional<RefusedContent> inOgg(InputStream& input)
{
    // The first page: "OggS", 22 bytes of fields, the segment count and table, then the
    // first packet.
    constexpr long long pageFields = 27;
    unsigned char page[pageFields];
    if (!readAt(input, 0, page, pageFields) || std::memcmp(page, "OggS", 4) != 0)
        return std::nullopt;
    long long const packetStart = pageFields + page[26];
    // Enough of the packet for every magic, and for Speex's rate and channels.
    unsigned char packet[52] = {};
    long long const got = input.SetPosition(packetStart) ? input.ReadFully(packet, sizeof(packet)) : 0;
    for (auto const& format : lossyOggPackets)
    {
        if (got < format.size || std::memcmp(packet, format.magic, static_cast<std::size_t>(format.size)) != 0)
            continue;
        RefusedContent content{String(format.name)};
        if (format.channelsAt < 0)
        {
            // Ogg FLAC: its mapping's 9 bytes, then the native marker, a block header and the stream information.
            if (got >= flacStreamInfoAt + 18)
                describeFlacStreamInfo(packet + flacStreamInfoAt, content);
            return content;
        }
        long long const needed = std::max(format.channelsAt + (format.wideChannelCount ? 4 : 1), format.rateAt + 4);
        if (got >= needed)
        {
            unsigned int const channels =
                format.wideChannelCount ? littleEndian32(packet + format.channelsAt) : packet[format.channelsAt];
            content.numChannels = static_cast<int>(std::min(channels, 0x7FFFFFFFu));
            content.sampleRate = format.rateAt < 0 ? 48000.0 : littleEndian32(packet + format.rateAt);
        }
        return content;
    }
    return std::nullopt;
}
} // namespace

String RefusedContent::NameOfWavFormatTag(unsigned short formatTag)
{
    for (auto const& named : lossyWavTags)
    {
        if (named.tag == formatTag)
            return String(named.name);
    }
    return {};
}

String RefusedContent::NameOfAppleFormatId(unsigned char const* id)
{
    for (auto const& format : lossyCafFormats)
    {
        if (std::memcmp(id, format.id, 4) == 0)
            return String(format.name);
    }
    return {};
}

std::optional<RefusedContent> RefusedContent::FindIn(InputStream& input)
{
    std::optional<RefusedContent> content = inWave64(input);
    if (!content.has_value())
        content = inCaf(input);
    if (!content.has_value())
        content = inOgg(input);
    if (!content.has_value())
        content = inFlac(input);
    input.SetPosition(0);
    return content;
}

std::optional<Wave64Chunk> Wave64Chunk::FindFormatIn(InputStream& input)
{
    auto const format = findWave64Chunk(input, wave64Format);
    if (!format.has_value() || format->bodySize > input.GetTotalLength() - format->bodyStart)
        return std::nullopt;
    return format;
}

std::optional<long long> DeclaredFrames::FindIn(InputStream& input)
{
    if (auto const data = findWave64Chunk(input, wave64Data))
    {
        // The format's block align: the bytes of one frame.
        auto const format = Wave64Chunk::FindFormatIn(input);
        unsigned char blockAlign[2];
        if (!format.has_value() || format->bodySize < 14 || !readAt(input, format->bodyStart + 12, blockAlign, 2) ||
            (blockAlign[0] | blockAlign[1]) == 0)
            return std::nullopt;
        return data->bodySize / (blockAlign[0] | blockAlign[1] << 8);
    }
    // CAF: "caff", version and flags, the description chunk (its bytes and frames per
    // packet at 36 and 40), then chunks of a type and a big-endian 64-bit size of the body
    // alone; the data chunk's body starts with a 4-byte edit count.
    constexpr long long cafChunkHeaderSize = 12;
    constexpr long long editCountSize = 4;
    unsigned char description[44];
    if (!readAt(input, 0, description, sizeof(description)) || std::memcmp(description, "caff", 4) != 0 ||
        std::memcmp(description + 8, "desc", 4) != 0)
        return std::nullopt;
    long long const bytesPerPacket = bigEndian32(description + 36);
    long long const framesPerPacket = bigEndian32(description + 40);
    if (bytesPerPacket == 0 || framesPerPacket == 0)
        return std::nullopt;
    long long const length = input.GetTotalLength();
    for (long long position = 8; position <= length - cafChunkHeaderSize;)
    {
        unsigned char header[cafChunkHeaderSize];
        if (!readAt(input, position, header, cafChunkHeaderSize))
            break;
        auto const size = static_cast<long long>(static_cast<std::uint64_t>(bigEndian32(header + 4)) << 32 |
                                                 bigEndian32(header + 8));
        if (std::memcmp(header, "data", 4) == 0)
        {
            if (size < editCountSize)
                return std::nullopt;
            return (size - editCountSize) / bytesPerPacket * framesPerPacket;
        }
        if (size < 0 || size > length - position - cafChunkHeaderSize)
            break;
        position += cafChunkHeaderSize + size;
    }
    return std::nullopt;
}

} // namespace zet
