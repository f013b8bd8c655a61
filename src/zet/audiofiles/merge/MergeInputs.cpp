/*
 * Opens and vets a merge's mono inputs before any output is written, and throws one message that
 * names the file and the reason. The constructor opens the files in order. open checks each file
 * on its own, and checkAlike compares each later file with the first, so the first file sets the
 * format, rate, sample format and length that all others must match. The readers stay owned in
 * inputs. The getters answer from them: the length from the first input, the bext reader and time
 * reference from the first input that carries one.
 */
#include "zet/audiofiles/merge/MergeInputs.h"

#include "zet/audiofiles/SampleFormatName.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/utils/Exception.h"

#include <algorithm>

namespace zet::merge
{
namespace
{
String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}

String refusal(File const& input, String const& reason)
{
    return "Cant merge " + quoted(input) + " file: " + reason + ".";
}
} // namespace

MergeInputs::MergeInputs(FileArray const& files)
{
    // Refusing an empty list keeps Size above zero, which the block sizing of the roads divides
    // by.
    if (files.IsEmpty())
        ZET_THROW("No file to merge.");
    inputs.reserve(files.Size());
    for (File const& file : files)
    {
        Input input = open(file);
        // The first file is the reference, so it has nothing to be compared with.
        if (!inputs.empty())
            checkAlike(input);
        inputs.push_back(std::move(input));
    }
}

MergeInputs::Input MergeInputs::open(File const& file)
{
    if (!file.ExistsAsFile())
        ZET_THROW(refusal(file, "it does not exist"));
    // The reader is null where no handler really takes the file, which is refused just below.
    Input input{file, AudioFilesManager::CreateReaderIfReallyHandled(file), std::nullopt};
    if (input.reader == nullptr)
        ZET_THROW(refusal(file, "it holds no audio that can be read"));
    AudioFileReader const& reader = *input.reader;
    // A non-empty format change is refused, with its own text as the reason.
    if (String const change = reader.GetFormatChange(); !change.IsEmpty())
        ZET_THROW(refusal(file, change));
    // Encoded again, lossy content would lose quality with every generation.
    if (String const lossy = reader.GetLossyEncodingName(); !lossy.IsEmpty())
        ZET_THROW(refusal(file, "its samples are " + SampleFormatName(reader) + ", which are not encoded again"));
    // Only mono is taken, because channel k of the output holds input k alone.
    if (reader.GetNumChannels() != 1)
        ZET_THROW(refusal(file, "it has " + String(reader.GetNumChannels()) + " channels, where a merge takes mono files"));
    // Only WAV readers with a bext chunk give a time reference; other inputs leave it empty and
    // are never compared.
    if (auto const* wav = dynamic_cast<WavFileReader const*>(&reader); wav != nullptr && reader.HasBWAVMetadata())
        input.timeReference = wav->GetTimeReference();
    return input;
}

void MergeInputs::checkAlike(Input const& input) const
{
    Input const& first = inputs.front();
    AudioFilesMetadata const& expected = first.reader->GetMetadata();
    AudioFilesMetadata const& found = input.reader->GetMetadata();
    String const where = ", where " + quoted(first.file);
    if (found.formatName != expected.formatName)
        ZET_THROW(refusal(input.file, "its format is " + found.formatName + where + " is " + expected.formatName));
    if (found.sampleRate != expected.sampleRate)
        ZET_THROW(refusal(input.file, "its sample rate is " + String(found.sampleRate) + " Hz" + where + " has " +
                                          String(expected.sampleRate) + " Hz"));
    // Sample formats are compared by their names, so two files of the same format family can still
    // differ here.
    if (String const format = SampleFormatName(*input.reader), firstFormat = SampleFormatName(*first.reader);
        format != firstFormat)
        ZET_THROW(refusal(input.file, "its samples are " + format + where + " has " + firstFormat));
    // No silent padding: a channel that ends early would no longer line up with the others.
    if (found.lengthInSamples != expected.lengthInSamples)
        ZET_THROW(refusal(input.file, "it holds " + String(found.lengthInSamples) + " frames" + where + " holds " +
                                          String(expected.lengthInSamples)));
    // Every earlier timed input was checked against the first timed one when it was added, so all
    // of them are equal and one comparison suffices. For example, with A at 48000, B without a
    // reference and C at 96000, C throws naming A.
    auto const timed = std::find_if(inputs.begin(), inputs.end(),
                                    [](Input const& earlier) { return earlier.timeReference.has_value(); });
    // An input without a reference passes whatever the others carry.
    if (timed != inputs.end() && input.timeReference.has_value() && input.timeReference != timed->timeReference)
        ZET_THROW(refusal(input.file, "its time reference puts its start at sample " +
                                          String(static_cast<unsigned long>(*input.timeReference)) + ", where " +
                                          quoted(timed->file) + " starts at sample " +
                                          String(static_cast<unsigned long>(*timed->timeReference))));
}

unsigned long long MergeInputs::GetLength() const
{
    // checkAlike made every length equal, so the first input's length stands for all.
    return static_cast<unsigned long long>(GetFirst().GetLengthInSamples());
}

AudioFileReader const* MergeInputs::GetFirstWithBext() const
{
    for (Input const& input : inputs)
        if (input.reader->HasBWAVMetadata())
            return input.reader.get();
    return nullptr;
}

std::optional<unsigned long long> MergeInputs::GetTimeReference() const
{
    // checkAlike made every reference that is present equal, so the first one found is the shared
    // one.
    for (Input const& input : inputs)
        if (input.timeReference.has_value())
            return input.timeReference;
    return std::nullopt;
}

} // namespace zet::merge
