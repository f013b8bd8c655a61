#include "zet/audiofiles/split/InputSplit.h"

#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/split/BlockProgress.h"
#include "zet/audiofiles/split/FloatBlockRoad.h"
#include "zet/audiofiles/split/PackedBlockRoad.h"
#include "zet/audiofiles/split/SplitLoop.h"
#include "zet/utils/Exception.h"
#include "zet/utils/OpenFileLimit.h"

#include <memory>
#include <optional>

namespace zet::split
{
namespace
{
constexpr unsigned int maxChannelsForLargeBlocks = 32;
constexpr unsigned long long largeBlockSize = 65536;
constexpr unsigned long long smallBlockSize = 8192;

String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}

/** The encoding in which the samples can go from the input to every output started
    unchanged, if there is one: the only road that keeps all 32 bits of 32-bit integers, of
    which floats carry 24. */
std::optional<SampleEncoding> passthroughEncoding(AudioFileReader const& reader, ChannelWriters const& writers)
{
    std::optional<SampleEncoding> const encoding = reader.GetPackedSampleEncoding();
    if (!encoding.has_value())
        return std::nullopt;
    for (unsigned int output = 0; output < writers.Size(); ++output)
        if (writers[output] != nullptr && writers[output]->GetPackedSampleEncoding() != encoding)
            return std::nullopt;
    return encoding;
}
} // namespace

InputSplit::InputSplit(RunPlan& plan_, SilentChannels silence_, ConsoleStyle progressStyle_)
    : plan(plan_), silence(silence_), progressStyle(progressStyle_)
{
}

bool InputSplit::Write(OpenInput const& opened, std::ostream& out)
{
    checkCanBeSplit(opened);
    RunPlan::Outputs const outputs = plan.NameOutputs(opened.namedAfter, opened.described,
                                                      static_cast<unsigned int>(opened.reader.GetNumChannels()));
    // Checked for all outputs first, silent or not: refusing must leave every file as it was.
    plan.CheckOutputs(opened.namedAfter, outputs.files);
    makeRoomForFiles(opened, outputs);
    // Owned here so that the outputs end together whatever happens: a failure that does
    // not end them cuts them back to what all of them hold.
    ChannelWriters writers(outputs.files, writerFactory(opened, outputs, out));
    silence.StartOutputs(writers);
    bool const complete = splitChannels(opened, outputs.channels, writers, out);
    // After a stop signal too: the outputs keep the frames written.
    writers.Finish();
    if (complete)
        announceOutputs(outputs, writers, out);
    return complete;
}

void InputSplit::checkCanBeSplit(OpenInput const& opened) const
{
    // Told by what was decoded, whatever the file is called; before anything is made per
    // channel, since the channel count of content that cannot be read need not be sound.
    if (String const lossy = opened.reader.GetLossyEncodingName(); !lossy.IsEmpty())
        ZET_THROW(AudioFileWriter::LossyEncodingRefusal(lossy, plan.FirstNumberedOutput(opened.namedAfter)));
    if (String const change = opened.reader.GetFormatChange(); !change.IsEmpty())
        ZET_THROW("Cant split " + quoted(opened.namedAfter) + " file: " + change + ".");
}

void InputSplit::makeRoomForFiles(OpenInput const& opened, RunPlan::Outputs const& outputs)
{
    auto const numOutputs = static_cast<unsigned int>(outputs.files.Size());
    if (!OpenFileLimit::MakeRoomFor(numOutputs + opened.filesOpenedWhileReading))
        ZET_THROW("Cant open " + String(numOutputs) +
                  " output files at once: the limit of open files is too low (ulimit -n).");
}

ChannelWriters::Factory InputSplit::writerFactory(OpenInput const& opened, RunPlan::Outputs const& outputs,
                                                  std::ostream& out)
{
    return [this, &opened, &outputs, &out](unsigned int output) {
        AudioFilesMetadata const& description = opened.reader.GetMetadata();
        File const& file = outputs.files[output];
        unsigned int const channel = outputs.channels[output] + 1;
        CarriedChunks const carried = CarriedChunks::ForSplitChannel(
            opened.described, channel, opened.history + ", channel " + String(channel));
        auto writer = AudioFileWriter::CreateWriterFor(
            file, description.sampleRate, 1, description.bitsPerSample, true, description.isFloatingPoint, carried,
            [&out](File const& moved) { out << "Moved to trash : " << quoted(moved) << "\n"; },
            description.companding);
        if (writer == nullptr)
            ZET_THROW("Could not create " + quoted(file) + " file.");
        writer->ExpectFrames(static_cast<unsigned long long>(opened.reader.GetLengthInSamples()));
        plan.NoteOutputWritten(file);
        return writer;
    };
}

bool InputSplit::splitChannels(OpenInput const& opened, std::vector<unsigned int> const& channels,
                               ChannelWriters& writers, std::ostream& out) const
{
    AudioFileReader& reader = opened.reader;
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    unsigned long long const blockSize =
        static_cast<unsigned int>(reader.GetNumChannels()) <= maxChannelsForLargeBlocks ? largeBlockSize
                                                                                        : smallBlockSize;
    BlockProgress progress(length, blockSize, out, progressStyle);

    // Until the first sound of a channel that may be left out, the input is only read.
    auto const start = silence.FirstFrameToWrite(reader, channels, opened.fileLastRead, blockSize, progress, writers);
    if (!start.has_value())
        return false;
    if (!writers.AnyStarted())
        return true;

    // Where input and outputs encode samples alike, the bytes are only deinterleaved:
    // the same samples as the float road, in a fraction of the time.
    std::optional<SampleEncoding> const passthrough = passthroughEncoding(reader, writers);
    for (unsigned int output = 0; output < writers.Size(); ++output)
        if (writers[output] != nullptr)
            SilentChannels::WriteSilence(writers, output, *start, passthrough);
    std::unique_ptr<BlockRoad> const road =
        passthrough.has_value()
            ? std::unique_ptr<BlockRoad>(
                  std::make_unique<PackedBlockRoad>(reader, channels, *passthrough, writers))
            : std::make_unique<FloatBlockRoad>(reader, channels, blockSize);
    return SplitLoop(*road, writers, progress, opened.fileLastRead).Run(*start, length);
}

void InputSplit::announceOutputs(RunPlan::Outputs const& outputs, ChannelWriters const& writers, std::ostream& out)
{
    for (unsigned int output = 0; output < writers.Size(); ++output)
    {
        if (writers[output] == nullptr)
            out << "Silent channel left out : " << String(outputs.channels[output] + 1) << "\n";
        else
            out << "File written : " << quoted(outputs.files[output]) << "\n";
    }
}

} // namespace zet::split
