#include "zet/audiofiles/merge/FileMerge.h"

#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/merge/FloatMergeRoad.h"
#include "zet/audiofiles/merge/MergeLoop.h"
#include "zet/audiofiles/merge/MergedTrackNames.h"
#include "zet/audiofiles/merge/PackedMergeRoad.h"
#include "zet/audiofiles/metadata/IXmlTrackList.h"
#include "zet/audiofiles/split/BlockProgress.h"
#include "zet/audiofiles/split/ChannelWriters.h"
#include "zet/audiofiles/split/MiscountedFiles.h"
#include "zet/utils/Exception.h"
#include "zet/utils/OpenFileLimit.h"

#include <map>
#include <memory>
#include <vector>

namespace zet::merge
{
namespace
{
// FLAC's frame header numbers its channel assignments in three bits.
constexpr unsigned int maxFlacChannels = 8;

String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}

String filesCount(unsigned int count)
{
    return String(count) + (count == 1 ? " file" : " files");
}

/** Each input's own track name, from its iXML, by input index (0-based). */
std::map<unsigned int, String> ownTrackNames(MergeInputs const& inputs)
{
    std::map<unsigned int, String> names;
    for (unsigned int input = 0; input < inputs.Size(); ++input)
    {
        // A mono file's track is its first, whatever index it was given.
        auto const tracks = IXmlTrackList::TrackNames(inputs.GetReader(input).GetIXmlText());
        if (!tracks.empty())
            names.emplace(input, tracks.begin()->second);
    }
    return names;
}

CarriedChunks carriedChunks(MergeInputs const& inputs, String const& history)
{
    std::vector<AudioFileReader const*> readers;
    FileArray files;
    for (unsigned int input = 0; input < inputs.Size(); ++input)
    {
        readers.push_back(&inputs.GetReader(input));
        files.PushBack(inputs.GetFile(input));
    }
    return CarriedChunks::ForMergedFiles(readers, MergedTrackNames::For(files, ownTrackNames(inputs)), history);
}
} // namespace

bool FileMerge::Process(File const& output, FileArray const& inputFiles, std::ostream& out)
{
    // Every input stays open for its one pass, beside the output.
    auto const numInputs = static_cast<unsigned int>(inputFiles.Size());
    if (!OpenFileLimit::MakeRoomFor(numInputs + 1))
        ZET_THROW("Cant open " + String(numInputs) +
                  " input files at once: the limit of open files is too low (ulimit -n).");
    MergeInputs const inputs(inputFiles);
    checkOutput(output, inputs);
    out << "Merging : " << filesCount(numInputs) << " into " << quoted(output) << "\n";
    for (unsigned int input = 0; input < numInputs; ++input)
        split::TellMiscountedFiles(inputs.GetReader(input), "merged", out);

    AudioFilesMetadata const& description = inputs.GetFirst().GetMetadata();
    CarriedChunks const carried = carriedChunks(inputs, toolName + " merged " + filesCount(numInputs));
    FileArray outputs;
    outputs.PushBack(output);
    // Owned here so that the output ends whatever happens: cut back to what it holds.
    split::ChannelWriters writers(outputs, [&](unsigned int) {
        auto writer = AudioFileWriter::CreateWriterFor(
            output, description.sampleRate, numInputs, description.bitsPerSample, true, description.isFloatingPoint,
            carried, [&out](File const& moved) { out << "Moved to trash : " << quoted(moved) << "\n"; },
            description.companding);
        if (writer == nullptr)
            ZET_THROW("Could not create " + quoted(output) + " file.");
        writer->ExpectFrames(inputs.GetLength());
        return writer;
    });
    writers.Start(0);
    AudioFileWriter& writer = *writers[0];

    // Where inputs and output store samples alike but for their byte order, bytes move;
    // the float road serves the rest.
    std::unique_ptr<MergeRoad> const road =
        PackedMergeRoad::CanTake(inputs, writer)
            ? std::unique_ptr<MergeRoad>(std::make_unique<PackedMergeRoad>(inputs, writer))
            : std::make_unique<FloatMergeRoad>(inputs);
    split::BlockProgress progress(inputs.GetLength(), road->GetBlockFrames(0), out, progressStyle);
    bool const complete = MergeLoop(inputs, *road, writer, output, progress).Run();
    // After a stop signal too: the output keeps the frames written.
    writers.Finish();
    if (complete)
        out << "File written : " << quoted(output) << "\n";
    return complete;
}

void FileMerge::checkOutput(File const& output, MergeInputs const& inputs)
{
    if (auto const identity = output.GetIdentity())
        for (unsigned int input = 0; input < inputs.Size(); ++input)
            if (inputs.GetFile(input).GetIdentity() == identity)
                ZET_THROW("Cant write " + quoted(output) + " file: it is the input " + quoted(inputs.GetFile(input)) +
                          " itself.");
    if (output.HasOneOfTheseExtensions(AudioFileFormats::FlacExtensions()) && inputs.Size() > maxFlacChannels)
        ZET_THROW("Cant write " + quoted(output) + " file: FLAC holds at most " + String(maxFlacChannels) +
                  " channels, where " + String(inputs.Size()) + " files are merged.");
    output.CheckCanTakeNewFile(true);
}

} // namespace zet::merge
