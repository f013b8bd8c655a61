#pragma once

#include "audiofiles/AudioFileWriter.h"
#include "containers/AudioBuffer.h"
#include "support/ScopedFileSizeLimit.h"

#include <string>

namespace zet::test
{

struct ThreeWrites
{
    bool first;
    bool second;
    bool third;
    bool finished;
};

/** Through a mono 16-bit writer for path: 100 frames, 100 more that a file size limit cuts
    after 50 of their bytes, then one frame; the writer is finished under the same limit. */
inline ThreeWrites WritePastASizeLimit(std::string const& path, rlim_t headerBytes)
{
    auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 16, false);
    if (writer == nullptr)
        return {};
    AudioBuffer buffer(1, 100);
    ScopedFileSizeLimit const limit(headerBytes + 200 + 50);
    ThreeWrites writes{};
    writes.first = writer->WriteSamples(buffer, 0, 100, false);
    writes.second = writer->WriteSamples(buffer, 0, 100, false);
    writes.third = writer->WriteSamples(buffer, 0, 1, false);
    writes.finished = writer->Finish();
    writer.reset();
    return writes;
}

} // namespace zet::test
