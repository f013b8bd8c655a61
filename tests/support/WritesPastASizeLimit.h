#pragma once

#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/containers/AudioBuffer.h"
#include "support/ScopedFileSizeLimit.h"

#include <string>
#include <vector>

namespace zet::test
{

struct ThreeWrites
{
    bool first;
    bool second;
    bool third;
    bool finished;
};

/** How the frames reach the writer: as floats, or already packed. */
enum class Road
{
    floats,
    packed
};

/** Through a mono 16-bit writer for path: 100 silent frames, 100 more that a file size limit
    cuts after 50 of their bytes, then one frame; the writer is finished under the same limit. */
inline ThreeWrites WritePastASizeLimit(std::string const& path, rlim_t headerBytes, Road road = Road::floats)
{
    auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 16, false);
    if (writer == nullptr)
        return {};
    AudioBuffer buffer(1, 100);
    std::vector<char> const packed(200, 0);
    auto const write = [&](unsigned long long frames) {
        return road == Road::floats ? writer->WriteSamples(buffer, 0, frames, false)
                                    : writer->WritePackedFrames(packed.data(), frames);
    };
    ScopedFileSizeLimit const limit(headerBytes + 200 + 50);
    ThreeWrites writes{};
    writes.first = write(100);
    writes.second = write(100);
    writes.third = write(1);
    writes.finished = writer->Finish();
    writer.reset();
    return writes;
}

} // namespace zet::test
