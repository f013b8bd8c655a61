#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/files/FileArray.h"

#include <vector>

namespace zet::split
{

/** The consecutive pieces of one recording, as a recorder cuts a long take, read as one
    input whose frames run from the first piece's first to the last piece's last. Only the
    first piece and the one being read are open, so a session of any number of pieces takes
    the memory and the open files of two readers. */
class JoinedFileReader : public AudioFileReader
{
public:
    /** Opens and checks every piece before a frame is read. Each must be audio that can be
        read, of the first piece's format family, channel count, rate and sample format, and
        where the pieces carry bext time references, start where the piece before ended.
        Otherwise throws one message naming the piece and the reason. */
    explicit JoinedFileReader(FileArray const& pieces);

    String GetDefaultFileExtensionForThisFormat() const override;
    String GetLossyEncodingName() const override { return first->GetLossyEncodingName(); }

    unsigned int GetNumPieces() const noexcept { return static_cast<unsigned int>(pieces.size()); }
    /** The first piece's reader, whose chunks describe the session. */
    AudioFileReader const& GetFirstPiece() const noexcept { return *first; }
    /** Every piece whose header counts other frames than it holds, in order. */
    std::vector<MiscountedFile> GetMiscountedFiles() const override { return miscountedPieces; }
    /** The piece that the last read reached: the one that failed, when a read fails. */
    File const& GetPieceLastRead() const noexcept { return pieces[lastReadIndex].file; }

    /** The pieces' common encoding; none where they store their samples differently. */
    std::optional<SampleEncoding> GetPackedSampleEncoding() const override { return packedEncoding; }
    bool ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame) override;
    /** Known while the piece holding frame is open. */
    std::optional<unsigned long long> GetPackedFramePosition(unsigned long long frame) const override;

protected:
    bool readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile) override;

private:
    struct Piece
    {
        File file;
        std::optional<File::Identity> identity;
        unsigned long long start = 0;
        unsigned long long length = 0;
        /** The bext time reference: the first frame's count since midnight. */
        std::optional<unsigned long long> timeReference;
        std::optional<SampleEncoding> packedEncoding;
    };

    /** Checks that reader's piece is of the first piece's kind, then takes it in. */
    void add(File const& file, AudioFileReader const& reader);
    /** Checks that each piece starts where the one before ended, where time references
        tell; none do when every one of them is zero. */
    void checkTimeReferences() const;
    std::size_t indexOfPieceHolding(unsigned long long frame) const;
    /** The reader of piece index, opened when the reading reaches it; null when the file is
        no longer the piece that was checked, or holds fewer frames now. */
    AudioFileReader* readerOf(std::size_t index);
    /** Calls read(reader, framesBefore, count, startInPiece) for each piece's part of the
        frames; false as soon as a piece cannot be opened or read. */
    template <typename Read>
    bool readParts(unsigned long long numFrames, unsigned long long startFrame, Read const& read);

    std::vector<Piece> pieces;
    std::unique_ptr<AudioFileReader> first;
    std::unique_ptr<AudioFileReader> current;
    std::size_t currentIndex = 0;
    std::size_t lastReadIndex = 0;
    std::optional<SampleEncoding> packedEncoding;
    std::vector<int*> partPointers;
    std::vector<MiscountedFile> miscountedPieces;
};

} // namespace zet::split
