#pragma once

#include "zet/files/InputStream.h"

#include <memory>
#include <vector>

namespace zet
{

/** Reads another stream through a buffer, so that many small reads and repositionings
    within a stretch of it cost one read of the source. Positioned like a file reader:
    positions are clamped to the source's length.

    Buffered bytes are what the source held when they were read; a caller that must see
    a source that changes meanwhile (a file cut short under its reader) discards them. */
class BufferedInputStream : public InputStream
{
public:
    static int constexpr DefaultBufferSize = 65536;

    /** Reads the source from the position it is given; bufferSize is at least 1. */
    explicit BufferedInputStream(std::unique_ptr<InputStream> source, int bufferSize = DefaultBufferSize);

    long long GetTotalLength() override { return source->GetTotalLength(); }
    bool IsExhausted() override { return position >= GetTotalLength(); }
    long long GetPosition() override { return position; }
    /** Clamps to the source's length; always true. Moving within the buffer reads nothing. */
    bool SetPosition(long long newPosition) override;

    /** Reads until numBytes are in or the source gives less than asked; the count read.
        Reads at least a buffer long go straight to the destination. */
    long long Read(void* destination, long long numBytes) override;

    /** Forgets the buffered bytes: the next read takes them from the source as it is then. */
    void Discard() noexcept { bufferEnd = bufferStart; }

private:
    /** Reads from the source at the position; 0 when the source cannot get there. */
    long long readSource(void* destination, long long numBytes);
    bool isBuffered() const noexcept { return position >= bufferStart && position < bufferEnd; }

    std::unique_ptr<InputStream> source;
    std::vector<char> buffer;
    // The source's bytes from bufferStart up to bufferEnd are in the buffer.
    long long bufferStart = 0;
    long long bufferEnd = 0;
    long long position = 0;
};

} // namespace zet
