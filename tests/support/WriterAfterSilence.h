#pragma once

#include "zet/files/File.h"

namespace zet::test
{

/** A mono 48 kHz writer of the given format and depth whose first frames are silence left
    as a hole in a sparse file: the file is what writing them would have made, without
    writing gigabytes. */
template <typename Writer>
class WriterAfterSilence : public Writer
{
public:
    WriterAfterSilence(File const& file, unsigned long long silentFrames, int bitsPerSample = 16)
        : Writer(file, 48000, 1, bitsPerSample)
    {
        this->numBytesWritten = static_cast<unsigned long long>(bitsPerSample / 8) * silentFrames;
        this->metadata.lengthInSamples = static_cast<long long>(silentFrames);
        // The writer stands right after its header.
        this->output->SetPosition(this->output->GetPosition() + this->numBytesWritten);
    }
};

} // namespace zet::test
