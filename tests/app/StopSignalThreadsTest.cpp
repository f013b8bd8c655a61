#include "support/FileContents.h"
#include "support/RunInFolder.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
/** The id of the thread of process pid that writes a split's outputs, once there is one. */
std::optional<pid_t> writerOf(pid_t pid)
{
    std::string const tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(tasks, ignored))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "split-writer")
            return std::stoi(entry.path().filename());
    }
    return std::nullopt;
}

struct ThreadCase
{
    char const* name;
    unsigned int bits; // 16 moves bytes; 32-bit integers go through floats
    bool toWorker;     // the signal goes to the thread that writes, not the one that reads
};

class StopSignalThreadsTest : public testing::TestWithParam<ThreadCase>
{
protected:
    zet::test::TemporaryDirectory directory;
};
} // namespace

// A stop signal reaches whichever thread it is sent to: the one that reads, or the worker
// that writes while it reads. Either way the split stops between pieces with every output
// holding the same frames (a ThreadSanitizer build of monofan also checks the hand-over).
TEST_P(StopSignalThreadsTest, EveryThreadStopsTheSplitAlike)
{
    auto const& test = GetParam();
    constexpr unsigned int channels = 4;
    constexpr unsigned int frames = 4000000;
    std::string const input = directory / "long.wav";
    zet::test::WriteAllBytes(input, zet::test::PcmWav(channels, 48000, test.bits, frames,
                                                      [](unsigned int frame, unsigned int channel) {
                                                          return static_cast<std::int64_t>(frame * 31 + channel);
                                                      }));
    std::string const firstOutput = directory / "long_1.wav";
    bool signalled = false;
    auto const result =
        zet::test::RunWithDataHome(MONOFAN_EXECUTABLE, directory / "data-home", {"-i", input}, {}, [&](pid_t child) {
            // The writer lives from the first block on; outputs exist before it.
            if (signalled || !std::filesystem::exists(firstOutput))
                return;
            std::optional<pid_t> const target = test.toWorker ? writerOf(child) : child;
            if (target.has_value())
                signalled = syscall(SYS_tgkill, child, *target, SIGINT) == 0;
        });
    ASSERT_TRUE(signalled);
    EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
    EXPECT_EQ(result.err, "Split interrupted by signal " + std::to_string(SIGINT) +
                              ": the output files hold the frames written so far.\n");
    long long const firstWritten = zet::test::HonestFramesIn(firstOutput);
    EXPECT_GT(firstWritten, 0);
    EXPECT_LT(firstWritten, frames);
    for (unsigned int channel = 2; channel <= channels; ++channel)
    {
        std::string const path = directory / ("long_" + std::to_string(channel) + ".wav");
        EXPECT_EQ(zet::test::HonestFramesIn(path), firstWritten) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Split, StopSignalThreadsTest,
                         testing::Values(ThreadCase{"BytesToReader", 16, false},
                                         ThreadCase{"BytesToWorker", 16, true},
                                         ThreadCase{"FloatsToReader", 32, false},
                                         ThreadCase{"FloatsToWorker", 32, true}),
                         [](testing::TestParamInfo<ThreadCase> const& info) { return info.param.name; });
