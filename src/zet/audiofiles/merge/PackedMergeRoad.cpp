#include "zet/audiofiles/merge/PackedMergeRoad.h"

#include "zet/files/CacheLinePlacement.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zet::merge
{
namespace
{
// A block of the output's frames: few system calls, and small enough that its inputs' parts
// are still in the cache when they are interleaved (8 and 64 inputs of 24 bits merged 8 to
// 11 % faster than in blocks of 4 MiB, slower in blocks of 1 or 8 MiB).
constexpr unsigned long long blockBytes = 2ULL << 20;
// Below this the page cache's larger folios gain less than the extra writes cost.
constexpr unsigned long long smallestWriteUnit = 32ULL << 10;
// The stretch of a block that every input lays its samples into before the next stretch:
// it stays in the first-level cache while the inputs take turns, where a whole block would
// go back to memory once per input.
constexpr unsigned long long stretchBytes = 16ULL << 10;

/** Lays count samples of bytes bytes, one per frame, into frames frameBytes apart. */
template <unsigned int bytes, bool reverseBytes, bool flipSign>
void scatter(char const* samples, char* frames, unsigned long long count, unsigned long long frameBytes)
{
    for (unsigned long long i = 0; i < count; ++i)
    {
        char sample[bytes];
        std::memcpy(sample, samples + i * bytes, bytes);
        if constexpr (reverseBytes)
            std::reverse(sample, sample + bytes);
        if constexpr (flipSign)
            sample[0] = static_cast<char>(sample[0] ^ 0x80);
        std::memcpy(frames + i * frameBytes, sample, bytes);
    }
}

/** scatter of three-byte samples that keep their bytes, each stored as four: the byte past
    a sample belongs to the next input's sample of the frame, laid in after it. One store
    a sample instead of two, where stores limit the loop. */
void scatterThreeAsFour(char const* samples, char* frames, unsigned long long count, unsigned long long frameBytes)
{
    if (count == 0)
        return;
    // The last sample alone: loading four bytes of it would read past the samples.
    for (unsigned long long i = 0; i + 1 < count; ++i)
        std::memcpy(frames + i * frameBytes, samples + i * 3, 4);
    std::memcpy(frames + (count - 1) * frameBytes, samples + (count - 1) * 3, 3);
}

template <unsigned int bytes>
auto scatterFor(PackedMergeRoad::Conversion conversion)
{
    return conversion.reverseBytes ? &scatter<bytes, true, false> : &scatter<bytes, false, false>;
}

auto scatterFor(int bytes, PackedMergeRoad::Conversion conversion)
{
    switch (bytes)
    {
    case 1:
        return conversion.flipSign ? &scatter<1, false, true> : &scatter<1, false, false>;
    case 2:
        return scatterFor<2>(conversion);
    case 3:
        return scatterFor<3>(conversion);
    case 4:
        return scatterFor<4>(conversion);
    default:
        return scatterFor<8>(conversion);
    }
}
} // namespace

std::optional<PackedMergeRoad::Conversion> PackedMergeRoad::ConversionBetween(SampleEncoding input,
                                                                               SampleEncoding output)
{
    int const bytes = input.GetBytesPerSample();
    bool const sameKind = input.bitsPerSample == output.bitsPerSample &&
                          input.isFloatingPoint == output.isFloatingPoint && input.companding == output.companding;
    if (!sameKind || (bytes != 1 && bytes != 2 && bytes != 3 && bytes != 4 && bytes != 8))
        return std::nullopt;
    // Single bytes have no order; only 8-bit integers have the two sign conventions.
    Conversion conversion{bytes > 1 && input.isBigEndian != output.isBigEndian, input.isUnsigned != output.isUnsigned};
    if (conversion.flipSign && (bytes != 1 || input.isFloatingPoint || input.companding != Companding::none))
        return std::nullopt;
    return conversion;
}

bool PackedMergeRoad::CanTake(MergeInputs const& inputs, AudioFileWriter const& writer)
{
    std::optional<SampleEncoding> const output = writer.GetPackedSampleEncoding();
    if (!output.has_value())
        return false;
    for (unsigned int input = 0; input < inputs.Size(); ++input)
    {
        std::optional<SampleEncoding> const encoding = inputs.GetReader(input).GetPackedSampleEncoding();
        if (!encoding.has_value() || !ConversionBetween(*encoding, *output).has_value())
            return false;
    }
    return true;
}

PackedMergeRoad::PackedMergeRoad(MergeInputs const& inputs_, AudioFileWriter& writer)
    : inputs(inputs_),
      sampleBytes(static_cast<unsigned long long>(writer.GetPackedSampleEncoding()->GetBytesPerSample())),
      frameBytes(sampleBytes * inputs_.Size()),
      framesPerBlock(std::max(1ULL, std::min(inputs_.GetLength(), blockBytes / frameBytes))),
      dataStart(writer.GetNextFramePosition())
{
    SampleEncoding const output = *writer.GetPackedSampleEncoding();
    for (unsigned int input = 0; input < inputs.Size(); ++input)
    {
        auto const conversion = *ConversionBetween(*inputs.GetReader(input).GetPackedSampleEncoding(), output);
        // Every input but the last has the next one's sample after its own in a frame.
        bool const followed = input + 1 < inputs.Size();
        scatters.push_back(sampleBytes == 3 && !conversion.reverseBytes && followed
                               ? &scatterThreeAsFour
                               : scatterFor(static_cast<int>(sampleBytes), conversion));
    }
    if (writer.CanAlignWrites())
    {
        // No more than a header update or a block reaches past any position.
        unsigned long long const reach =
            std::min(writer.GetFramesBetweenHeaderUpdates(), framesPerBlock) * frameBytes - (frameBytes - 1);
        writeUnit = reach >= smallestWriteUnit ? std::bit_floor(reach) : 0;
        writer.AlignWritesTo(writeUnit);
    }
    unsigned long long const blockRoom = CacheLinePlacement::RoomFor(framesPerBlock * frameBytes);
    blocks[0].SetSize(static_cast<unsigned long>(blockRoom), false);
    blocks[1].SetSize(static_cast<unsigned long>(blockRoom), false);
    samplesRoom = CacheLinePlacement::RoomFor(framesPerBlock * sampleBytes);
    samples.SetSize(static_cast<unsigned long>(samplesRoom * inputs.Size()), false);
    read.resize(inputs.Size());
}

unsigned long long PackedMergeRoad::GetBlockFrames(unsigned long long position) const
{
    // Blocks end just past the end of a unit, so that every write but the file's last
    // fills whole units.
    unsigned long long const start = dataStart + position * frameBytes;
    unsigned long long const unitEnd =
        writeUnit == 0 ? 0 : (start + framesPerBlock * frameBytes) / writeUnit * writeUnit;
    if (unitEnd <= start)
        return framesPerBlock;
    return (unitEnd - start + frameBytes - 1) / frameBytes;
}

std::optional<unsigned int> PackedMergeRoad::Gather(unsigned long long position, unsigned long long count)
{
    char* const block = CacheLinePlacement::Place(blocks[gathering].GetData(), dataStart + position * frameBytes);
    frames[gathering] = block;
    numFrames[gathering] = count;
    for (unsigned int input = 0; input < inputs.Size(); ++input)
    {
        AudioFileReader& reader = inputs.GetReader(input);
        read[input] = CacheLinePlacement::Place(samples.GetData() + input * samplesRoom,
                                                reader.GetPackedFramePosition(position).value_or(0));
        if (!reader.ReadPackedFrames(read[input], count, position))
            return input;
    }
    unsigned long long const framesPerStretch = std::max(1ULL, stretchBytes / frameBytes);
    for (unsigned long long first = 0; first < count; first += framesPerStretch)
    {
        unsigned long long const stretch = std::min(framesPerStretch, count - first);
        for (unsigned int input = 0; input < inputs.Size(); ++input)
            scatters[input](read[input] + first * sampleBytes, block + first * frameBytes + input * sampleBytes,
                            stretch, frameBytes);
    }
    return std::nullopt;
}

void PackedMergeRoad::HandOver()
{
    gathering ^= 1;
}

bool PackedMergeRoad::Write(AudioFileWriter& writer) const
{
    int const written = gathering ^ 1;
    return writer.WritePackedFrames(frames[written], numFrames[written]);
}

} // namespace zet::merge
