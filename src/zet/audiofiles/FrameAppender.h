#pragma once

#include "zet/audiofiles/AudioFilesMetadata.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/files/FileWriter.h"

#include <functional>

namespace zet
{

/** How a writer's packed frames reach its file: in pieces that end where aligned write units
    end, holding back the last bytes of a frame that pass one until the next frames come; on
    disk space set aside a step ahead, up to the frames the file is to take; and behind a
    header refreshed before the data outruns it by more than a second of audio (64 MiB at
    most), so that a file left by a killed process still describes nearly all its frames.
    The writer owns the file, its counts and its header; the appender keeps the counts
    current and says when the header is written. */
class FrameAppender
{
public:
    /** Appends to file frames of the format that description gives, keeping dataBytes (the
        bytes of data in the file) and description.lengthInSamples (the whole frames among
        them) current. writeHeader writes the header for those frames, where it stands in the
        file, leaving the file where it is. */
    FrameAppender(FileWriter& file, AudioFilesMetadata& description, unsigned long long& dataBytes,
                  std::function<bool()> writeHeader);
    FrameAppender(FrameAppender const&) = delete;
    FrameAppender& operator=(FrameAppender const&) = delete;

    /** Ends the pieces where a multiple of unitBytes ends in the file; 0 writes frames as
        they come. */
    void AlignWritesTo(unsigned long long unitBytes) { writeUnit = unitBytes; }
    /** The frames the file is to take in all; space is set aside up to them and no further,
        and none without them. */
    void ExpectFrames(unsigned long long numFrames) { expectedFrames = numFrames; }
    unsigned long long GetExpectedFrames() const noexcept { return expectedFrames; }
    /** The most frames by which the header on disk may lag behind the data. */
    unsigned long long GetFramesBetweenHeaderUpdates() const;

    /** Bytes of the last frame taken that wait for the next frames, or for Settle. */
    unsigned long long GetHeldBytes() const noexcept { return heldBytes; }
    /** The frames that the header on disk describes. */
    long long GetFramesInHeader() const noexcept { return framesInHeader; }

    /** Appends numFrames packed frames. False when a write or a header update failed: the
        file then ends where the failed piece began, and bytes held back wait for Settle. */
    bool Append(char const* frames, unsigned long long numFrames);
    /** Writes the bytes held back; where that fails, the data counted ends with the last
        whole frame, which completing the file cuts to. False when bytes were lost. */
    bool Settle();
    /** Writes the header, noting the frames that it describes. */
    bool RefreshHeader();

private:
    unsigned long long frameBytes() const;
    /** Bytes of the data to write next, held back bytes first, that go in one write from
        dataEnd: up to the last end of a unit within reach, or all of them, or none when
        they are only the end of a frame past one (they are held back). */
    unsigned long long nextPiece(unsigned long long dataEnd, unsigned long long available,
                                 unsigned long long maxPieceBytes) const;
    /** Has the disk set aside the blocks for bytes more from position on, a step ahead. */
    void reserveRoomFor(unsigned long long position, unsigned long long bytes);

    FileWriter& file;
    AudioFilesMetadata& description;
    unsigned long long& dataBytes;
    std::function<bool()> writeHeader;

    unsigned long long writeUnit = 0;
    /** The last bytes of the last frame taken, to be written from heldAt on. */
    MemoryBlock heldBack;
    unsigned long long heldBytes = 0;
    unsigned long long heldAt = 0;
    long long framesInHeader = 0;
    /** Where the disk space set aside for the file ends; reserving stops where the file
        system cannot. */
    unsigned long long reservedEnd = 0;
    bool reserving = true;
    unsigned long long expectedFrames = 0;
};

} // namespace zet
