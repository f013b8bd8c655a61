#include "zet/audiofiles/split/MonofanTool.h"

#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/split/JoinedFileReader.h"
#include "zet/audiofiles/split/MiscountedFiles.h"
#include "zet/utils/Exception.h"

namespace zet::split
{
namespace
{
String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}
} // namespace

bool MonofanTool::Process(File const& input, std::ostream& out)
{
    if (auto const owner = plan.GetInputReplacing(input))
    {
        out << "Not split : " << quoted(input) << " (an earlier output of " << quoted(*owner)
            << ", replaced by its new one)\n";
        return true;
    }
    return splitAlone(input, false, out);
}

bool MonofanTool::splitAlone(File const& input, bool asJoin, std::ostream& out)
{
    std::unique_ptr<AudioFileReader> const reader = openInput(input);
    out << (asJoin ? "Joining : 1 piece from " : "Splitting : ") << quoted(input) << " ("
        << String(reader->GetNumChannels()) << " channels)" << "\n";
    TellMiscountedFiles(*reader, asJoin ? "joined" : "split", out);
    return inputSplit().Write({*reader, input, *reader, GetApplicationName() + " split", 0,
                               [&input] { return input; }},
                              out);
}

std::unique_ptr<AudioFileReader> MonofanTool::openInput(File const& input)
{
    if (!input.ExistsAsFile())
        ZET_THROW("Cant find " + quoted(input) + " file.");
    // The reader that the check opened is the one kept open before any output is touched:
    // the input is parsed once, the samples come from the file asked for whatever happens
    // to the names around it, and the outputs' headers carry its metadata.
    auto reader = AudioFilesManager::CreateReaderIfReallyHandled(input);
    if (reader == nullptr)
        ZET_THROW("Cant read " + quoted(input) + " file.");
    return reader;
}

bool MonofanTool::ProcessJoined(FileArray const& inputs, std::ostream& out)
{
    if (inputs.IsEmpty())
        return true;
    File const& first = inputs[0];
    // Whether a file named as an output of the first piece is its earlier output is told
    // by the session's length, known once the other pieces are checked.
    RunPlan::JoinInputs const sorted = plan.SortJoinInputs(inputs);
    JoinedFileReader joined(sorted.pieces);
    for (File const& replaced : plan.KeepJoinInputs(sorted, joined.GetMetadata()))
        out << "Not joined : " << quoted(replaced) << " (an earlier output of " << quoted(first)
            << ", replaced by its new one)\n";
    if (sorted.pieces.Size() == 1)
        return splitAlone(first, true, out);

    String const numPieces(joined.GetNumPieces());
    out << "Joining : " << numPieces << " pieces from " << quoted(first) << " (" << String(joined.GetNumChannels())
        << " channels)\n";
    TellMiscountedFiles(joined, "joined", out);
    return inputSplit().Write({joined, first, joined.GetFirstPiece(),
                               GetApplicationName() + " joined " + numPieces + " pieces, split", 1,
                               [&joined] { return joined.GetPieceLastRead(); }},
                              out);
}

} // namespace zet::split
