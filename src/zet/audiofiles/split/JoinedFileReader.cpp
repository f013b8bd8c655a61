/*
 * Reads a list of piece files as one input. The constructor opens each piece, checks it against
 * the first through differenceFrom and add, and records its start frame, length, identity, time
 * reference and encoding; checkTimeReferences then checks that the pieces follow on in time. A
 * read goes through readParts, which uses indexOfPieceHolding to cut the frame range at piece
 * boundaries and readerOf to open each piece as it is reached, closing the one before.
 * ReadPackedFrames and readSamples supply the per-piece copy into the caller's buffer, offset by
 * the frames already done.
 */
#include "zet/audiofiles/split/JoinedFileReader.h"

#include "zet/audiofiles/SampleFormatName.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/utils/Exception.h"

#include <algorithm>

namespace zet::split
{
namespace
{
String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}

String refusal(File const& piece, String const& reason)
{
    return "Cant join " + quoted(piece) + " file: " + reason + ".";
}

/** How piece differs from first, which is firstFile, in what joining needs alike; none
    where it does not. */
std::optional<String> differenceFrom(AudioFileReader const& first, File const& firstFile, AudioFileReader const& piece)
{
    AudioFilesMetadata const& expected = first.GetMetadata();
    AudioFilesMetadata const& found = piece.GetMetadata();
    // Checks run in this order and only the first mismatch is reported, so a piece that differs in
    // both format and rate is refused for its format.
    if (found.formatName != expected.formatName)
        return "its format is " + found.formatName + ", where " + quoted(firstFile) + " is " + expected.formatName;
    if (found.numChannels != expected.numChannels)
        return "it has " + String(found.numChannels) + " channels, where " + quoted(firstFile) + " has " +
               String(expected.numChannels);
    if (found.sampleRate != expected.sampleRate)
        return "its sample rate is " + String(found.sampleRate) + " Hz, where " + quoted(firstFile) + " has " +
               String(expected.sampleRate) + " Hz";
    // Sample formats are compared by their printed names, the same text the message shows.
    if (String const format = SampleFormatName(piece), firstFormat = SampleFormatName(first); format != firstFormat)
        return "its samples are " + format + ", where " + quoted(firstFile) + " has " + firstFormat;
    return std::nullopt;
}

std::unique_ptr<AudioFileReader> openPiece(File const& piece)
{
    // Existence is checked before opening, so a missing piece gets its own message rather than the
    // unreadable one.
    if (!piece.ExistsAsFile())
        ZET_THROW(refusal(piece, "it does not exist"));
    auto reader = AudioFilesManager::CreateReaderIfReallyHandled(piece);
    if (reader == nullptr)
        ZET_THROW(refusal(piece, "it holds no audio that can be read"));
    if (String const change = reader->GetFormatChange(); !change.IsEmpty())
        ZET_THROW(refusal(piece, change));
    return reader;
}
} // namespace

// The base gets no file reader of its own; every frame is served by the piece readers.
JoinedFileReader::JoinedFileReader(FileArray const& files) : AudioFileReader(std::unique_ptr<FileReader>())
{
    if (files.IsEmpty())
        ZET_THROW("No piece to join.");
    first = openPiece(files[0]);
    metadata = first->GetMetadata();
    // Starts as the first piece's encoding; add drops it when a later piece differs.
    packedEncoding = first->GetPackedSampleEncoding();
    // The first piece is checked against itself, which no field can fail; the call registers it as
    // piece 0 at start 0.
    add(files[0], *first);
    // Each later piece is open only while it is checked.
    for (unsigned long i = 1; i < files.Size(); ++i)
        add(files[i], *openPiece(files[i]));
    checkTimeReferences();
    // The session ends where the last piece ends: pieces of 1000 and 500 frames start at 0 and
    // 1000, giving 1500 frames.
    metadata.lengthInSamples = static_cast<long long>(pieces.back().start + pieces.back().length);
}

String JoinedFileReader::GetDefaultFileExtensionForThisFormat() const
{
    return first->GetDefaultFileExtensionForThisFormat();
}

void JoinedFileReader::add(File const& file, AudioFileReader const& reader)
{
    // While the first piece is being added, it is its own reference file.
    File const& firstFile = pieces.empty() ? file : pieces.front().file;
    if (auto const difference = differenceFrom(*first, firstFile, reader))
        ZET_THROW(refusal(file, *difference));
    // Pieces are matched by file identity rather than by path.
    auto const identity = file.GetIdentity();
    if (std::any_of(pieces.begin(), pieces.end(), [&](Piece const& piece) { return piece.identity == identity; }))
        ZET_THROW(refusal(file, "it is already a piece of this join"));
    // Once reset, the encoding stays none, since any later encoding also differs from none.
    if (reader.GetPackedSampleEncoding() != packedEncoding)
        packedEncoding.reset();
    auto const* wav = dynamic_cast<WavFileReader const*>(&reader);
    Piece piece;
    piece.file = file;
    piece.identity = identity;
    // Pieces are laid end to end: each starts at the previous start plus its length.
    piece.start = pieces.empty() ? 0 : pieces.back().start + pieces.back().length;
    piece.length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    // Only WAV readers give a time reference; other pieces have none and are skipped by
    // checkTimeReferences.
    piece.timeReference = wav != nullptr ? wav->GetTimeReference() : std::nullopt;
    piece.packedEncoding = reader.GetPackedSampleEncoding();
    pieces.push_back(piece);
    for (MiscountedFile const& miscounted : reader.GetMiscountedFiles())
        miscountedPieces.push_back(miscounted);
}

void JoinedFileReader::checkTimeReferences() const
{
    // Recorders without a clock write zero into every piece.
    auto const timed = [](Piece const& piece) { return piece.timeReference.value_or(0) != 0; };
    if (std::none_of(pieces.begin(), pieces.end(), timed))
        return;
    // At 48000 Hz a day is 4,147,200,000 samples.
    auto const samplesPerDay = static_cast<unsigned long long>(metadata.sampleRate * 86400);
    for (std::size_t i = 1; i < pieces.size(); ++i)
    {
        Piece const& before = pieces[i - 1];
        Piece const& piece = pieces[i];
        // Only neighbouring pieces that both carry a reference are compared.
        if (!before.timeReference.has_value() || !piece.timeReference.has_value())
            continue;
        unsigned long long const expected = *before.timeReference + before.length;
        // A recording that runs past midnight may count from zero again.
        bool const afterMidnight = expected >= samplesPerDay && *piece.timeReference == expected - samplesPerDay;
        if (*piece.timeReference != expected && !afterMidnight)
            ZET_THROW(refusal(piece.file, "its time reference puts its start at sample " +
                                              String(static_cast<unsigned long>(*piece.timeReference)) +
                                              ", where it should start at sample " +
                                              String(static_cast<unsigned long>(expected)) + ", the end of " +
                                              quoted(before.file)));
    }
}

std::size_t JoinedFileReader::indexOfPieceHolding(unsigned long long frame) const
{
    // upper_bound finds the first piece starting after frame; the one before it holds frame. With
    // starts 0 and 1000, frame 1000 gives 2 - 1 = 1, and any frame past the end maps to the last
    // piece. The constructor leaves at least one piece, so the result is never below 0.
    auto const after =
        std::upper_bound(pieces.begin(), pieces.end(), frame,
                         [](unsigned long long value, Piece const& piece) { return value < piece.start; });
    return static_cast<std::size_t>(after - pieces.begin()) - 1;
}

AudioFileReader* JoinedFileReader::readerOf(std::size_t index)
{
    // The first piece stays open for the reader's whole life and never goes through current.
    if (index == 0)
        return first.get();
    if (current != nullptr && currentIndex == index)
        return current.get();
    // The piece before is closed first: two files open at most.
    current.reset();
    Piece const& piece = pieces[index];
    // Opened again by name, it must still be the file that was checked, with all its frames.
    if (!piece.identity.has_value() || piece.file.GetIdentity() != piece.identity)
        return nullptr;
    auto reader = AudioFilesManager::CreateReaderIfReallyHandled(piece.file);
    // The reopened piece is checked again; it may now hold more frames than were counted, but not
    // fewer.
    if (reader == nullptr || differenceFrom(*first, pieces.front().file, *reader).has_value() ||
        reader->GetPackedSampleEncoding() != piece.packedEncoding ||
        static_cast<unsigned long long>(reader->GetLengthInSamples()) < piece.length)
        return nullptr;
    current = std::move(reader);
    currentIndex = index;
    return current.get();
}

template <typename Read>
bool JoinedFileReader::readParts(unsigned long long numFrames, unsigned long long startFrame, Read const& read)
{
    for (unsigned long long done = 0; done < numFrames;)
    {
        unsigned long long const frame = startFrame + done;
        std::size_t const index = indexOfPieceHolding(frame);
        Piece const& piece = pieces[index];
        unsigned long long const inPiece = frame - piece.start;
        // The last piece takes the frames past the end too, as a reader of one file does.
        unsigned long long const count =
            index + 1 == pieces.size() ? numFrames - done : std::min(numFrames - done, piece.length - inPiece);
        // Set before the piece is opened, so a failure to open is reported against this piece.
        lastReadIndex = index;
        AudioFileReader* const reader = readerOf(index);
        if (reader == nullptr || !read(*reader, done, count, inPiece))
            return false;
        done += count;
    }
    return true;
}

bool JoinedFileReader::ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame)
{
    auto const length = static_cast<unsigned long long>(GetLengthInSamples());
    // Bounds are tested as startFrame > length - numFrames only after numFrames <= length, so the
    // subtraction cannot wrap. Without a common encoding, packed reads are refused.
    if (!packedEncoding.has_value() || numFrames > length || startFrame > length - numFrames)
        return false;
    // Packed frames are interleaved, so one frame is every channel's sample bytes.
    unsigned long long const frameBytes =
        GetNumChannels() * static_cast<unsigned long long>(packedEncoding->GetBytesPerSample());
    return readParts(numFrames, startFrame,
                     [dest, frameBytes](AudioFileReader& reader, unsigned long long done, unsigned long long count,
                                        unsigned long long inPiece) {
                         return reader.ReadPackedFrames(dest + done * frameBytes, count, inPiece);
                     });
}

std::optional<unsigned long long> JoinedFileReader::GetPackedFramePosition(unsigned long long frame) const
{
    std::size_t const index = indexOfPieceHolding(frame);
    AudioFileReader const* const reader =
        index == 0 ? first.get() : currentIndex == index ? current.get() : nullptr;
    if (reader == nullptr)
        return std::nullopt;
    return reader->GetPackedFramePosition(frame - pieces[index].start);
}

bool JoinedFileReader::readSamples(int** destSamples, unsigned long long numSamples,
                                   unsigned long long startSampleInFile)
{
    // Reused between calls, one pointer per channel.
    partPointers.resize(GetNumChannels());
    return readParts(numSamples, startSampleInFile,
                     [this, destSamples](AudioFileReader& reader, unsigned long long done, unsigned long long count,
                                         unsigned long long inPiece) {
                         for (std::size_t channel = 0; channel < partPointers.size(); ++channel)
                         {
                             int* const dest = destSamples[channel];
                             // Null channel destinations stay null, so a channel not asked for
                             // stays skipped in every piece.
                             partPointers[channel] = dest != nullptr ? dest + done : nullptr;
                         }
                         return reader.readSamples(partPointers.data(), count, inPiece);
                     });
}

} // namespace zet::split
