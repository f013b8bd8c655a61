#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/files/FileArray.h"

#include <memory>
#include <optional>
#include <vector>

/** The merge tool: mono files side by side into one polyphonic file, channel k holding
    input k, samples and metadata carried over exactly. MergeInputs opens and checks the
    inputs before anything is written, MergeRoad moves their blocks into the output's
    frames, FileMerge runs it all. */
namespace zet::merge
{

/** The mono files of one merge, every one opened and checked before anything is written,
    and kept open for the single pass over it. */
class MergeInputs
{
public:
    /** Opens every file in order and checks it: it exists, holds mono audio that can be
        read and is not decoded from a lossy encoding, and has the first file's format
        family, sample rate, sample format and length; where files carry bext time
        references, they are equal. Otherwise throws one message naming the file and the
        reason. */
    explicit MergeInputs(FileArray const& files);

    unsigned int Size() const noexcept { return static_cast<unsigned int>(inputs.size()); }
    File const& GetFile(unsigned int index) const { return inputs[index].file; }
    AudioFileReader& GetReader(unsigned int index) const { return *inputs[index].reader; }
    /** The description that every input shares: the first's. */
    AudioFileReader const& GetFirst() const { return *inputs.front().reader; }
    /** The frames each input holds. */
    unsigned long long GetLength() const;
    /** The first input that carries a bext chunk; null where none does. */
    AudioFileReader const* GetFirstWithBext() const;
    /** The bext time reference that the inputs share; none where no input carries one. */
    std::optional<unsigned long long> GetTimeReference() const;

private:
    struct Input
    {
        File file;
        std::unique_ptr<AudioFileReader> reader;
        std::optional<unsigned long long> timeReference;
    };

    /** Opens file; throws when it cannot be read as a mono input. */
    static Input open(File const& file);
    /** Throws when input differs from the first in what a merge needs alike. */
    void checkAlike(Input const& input) const;

    std::vector<Input> inputs;
};

} // namespace zet::merge
