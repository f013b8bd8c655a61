#pragma once

#include "zet/audiofiles/formats/WavFileReader.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace zet::test
{

/** A test that runs monofan on the files of a folder of its own, with the trash in a data
    home inside it, and looks at what the runs left there. */
class RunInFolder : public testing::Test
{
protected:
    /** Runs monofan with the trash of the test's data home. */
    ProgramResult run(std::vector<std::string> const& arguments, std::function<void()> const& beforeExec = {},
                      std::function<void(pid_t)> const& whileRunning = {})
    {
        return RunWithDataHome(MONOFAN_EXECUTABLE, dataHome, arguments, beforeExec, whileRunning);
    }

    /** Every file of the test folder with its bytes; the trash's data home left out. */
    std::map<std::string, std::vector<unsigned char>> folderContents() const
    {
        std::map<std::string, std::vector<unsigned char>> contents;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(directory.Path()))
            if (entry.is_regular_file() && !entry.path().string().starts_with(dataHome))
                contents[entry.path()] = ReadAllBytes(entry.path());
        return contents;
    }

    std::size_t filesInTrash() const
    {
        std::string const files = dataHome + "/Trash/files";
        if (!std::filesystem::is_directory(files))
            return 0;
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(files), std::filesystem::directory_iterator()));
    }

    TemporaryDirectory directory;
    std::string const dataHome = directory / "data-home";
};

/** The frames that the WAV file at path holds, when its RIFF size tells its length; -1
    otherwise. */
inline long long HonestFramesIn(std::string const& path)
{
    auto const bytes = ReadAllBytes(path);
    if (bytes.size() < 8)
        return -1;
    std::uint32_t const riffSize =
        bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
    if (riffSize != bytes.size() - 8)
        return -1;
    return WavFileReader(File(path.c_str())).GetLengthInSamples();
}

} // namespace zet::test
