/*
 * Runs the monofan program as a child process on hand-built and stored audio files, then checks
 * its exit status, its standard output and error text, and the bytes of the mono files it writes.
 * The MonofanTest fixture gives each test a temporary folder and points the child's XDG data home
 * into it, so replaced outputs land in a trash inside that folder. When the tests run as root, the
 * fixture can also drop the child's rights before it runs. Helpers rebuild the expected console
 * text from the banner, the "Splitting" line, the progress lines and the "File written" lines.
 * They also decode outputs of counting WAV inputs, to check that each header describes exactly the
 * data behind it. The tests cover argument errors, refused inputs, exact splits of WAV, AIFF and
 * libsndfile formats, resource limits, signals, trash handling, and several inputs in one run.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/split/MonofanTool.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/AudioBufferReference.h"
#include "support/AiffBuilder.h"
#include "support/FileOpenCounter.h"
#include "support/FileContents.h"
#include "support/PrivateBindMount.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <latch>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <thread>

using namespace zet;
using namespace zet::split;
using zet::test::Aiff;
using zet::test::ByteBuilder;
using zet::test::CommonChunk;
using zet::test::ProgramResult;
using zet::test::SoundChunk;

namespace
{
// The path of the program under test, fixed at build time. Error lines on standard output start
// with this exact string, as CommandLineErrorsAreListed expects, so it must match the path passed
// to the run.
std::string const monofan = MONOFAN_EXECUTABLE;

// The banner monofan prints first on every run, taken from the tool's own PrintSoftwareCopyright
// in plain style. Every expectation of standard output begins with it, so a change to the banner
// text changes no test.
std::string banner()
{
    std::ostringstream text;
    MonofanTool().PrintSoftwareCopyright(text, ConsoleStyle::Plain());
    return text.str();
}

// The format list in the help depends on whether the libsndfile decoder is built in. The
// expectation follows SoundFileDecoder::IsAvailable, so the same help test passes in both builds.
std::string const supportedFormats = SoundFileDecoder::IsAvailable()
                                         ? "WAV File, AIFF File, MP3 File, FLAC File, W64 File, CAF File"
                                         : "WAV File, AIFF File, MP3 File";

// Compared byte for byte after the banner, trailing spaces included, so any change to the
// program's help text or option list must be mirrored here.
std::string const help = "\"monofan\" splits a multichannel audio file into mono files\n"
                         "and merges mono files into one multichannel file (--merge)\n"
                         "\n"
                         "supported audio format : " + supportedFormats + "\n"
                         "\n"
                         "example(s) :                       \n"
                         "./monofan -i \"multichannel.wav\" \n"
                         "./monofan --merge \"take.wav\" -i \"take_1.wav\" \"take_2.wav\" \n"
                         "\n"
                         "command line arguments : \n"
                         "     --channels : only these channels, numbered from 1 (2,4-5)\n"
                         "     --join : the inputs are consecutive pieces of one recording: join them\n"
                         "     --merge : merge the mono inputs into this file, channel k from input k\n"
                         "     --skip-silent : leave out channels whose every sample is zero\n"
                         "     --track-names : name the outputs after the iXML track names\n"
                         "     --version : Display version\n"
                         "     -h     : Display help message\n"
                         "     -i     : input file\n"
                         "     -o     : output folder\n";

// Standard output is a pipe here: plain lines, no ANSI codes.
std::string progressLine(int percent)
{
    return "Progress : " + std::to_string(percent) + " %\n";
}

// Joins one progress line per percent, in the order given. The cases list 0 first and 100 last,
// with 50 or 90 between for inputs that take more than one block.
std::string progressLines(std::vector<int> const& percents)
{
    std::string lines;
    for (int percent : percents)
        lines += progressLine(percent);
    return lines;
}

// Shared by every test: it owns a temporary folder that is removed with it, the path of the
// program to run, and an optional user whose rights the child takes before it runs. run is the
// only way the tests start the program. runAsOrdinaryUser must come before run for the change of
// user to take effect.
class MonofanTest : public testing::Test
{
protected:
    /** Runs monofan with the trash of a temporary data home. */
    ProgramResult run(std::vector<std::string> const& arguments, std::function<void()> const& beforeExec = {},
                      std::function<void(pid_t)> const& whileRunning = {})
    {
        // The trash lives under the data home, so keeping that home inside the test folder keeps
        // moved files where trashFiles finds them and where filesInDirectory leaves them out.
        std::string const dataHome = directory / "data-home";
        // The lambda runs in the child between fork and exec, in this order: environment, then the
        // drop of rights, then the test's own setup. Limits set and descriptors closed by a test's
        // setup therefore already apply to the ordinary user.
        return zet::test::RunProgram(
            program, arguments,
            [&] {
                // The last argument 1 overwrites any XDG_DATA_HOME inherited from the test's own
                // environment, so no run ever touches the real user's trash.
                setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
                // If the rights cannot be dropped, the child ends with status 126 instead of
                // running the program with root's rights. The test then sees a status it does not
                // expect. _exit skips the atexit handlers that the child shares with the test
                // process.
                if (ordinaryUser.has_value() && !takeRightsOf(*ordinaryUser))
                    _exit(126);
                if (beforeExec)
                    beforeExec();
            },
            whileRunning);
    }

    /** Makes later runs take an ordinary user's rights, since root may write anywhere: as
        root they run as "nobody", from a copy of monofan in the test folder, since the
        build may lie in a folder that only root can enter. The test folder becomes
        readable to all. Empty when done, else why it cannot be. */
    std::string runAsOrdinaryUser()
    {
        namespace fs = std::filesystem;
        // The folder is opened up even when not running as root. Group and others get read and
        // search, never write, so another user can reach the files in it and the copied program.
        fs::permissions(directory.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        // Not root: the process already has an ordinary user's rights, and the program runs from
        // the build as before.
        if (geteuid() != 0)
            return "";
        passwd const* const nobody = getpwnam("nobody");
        if (nobody == nullptr)
            return "no unprivileged user to run as";
        // The copy lives in the test folder, which was just made searchable, so "nobody" can
        // execute it even when the build folder is closed to that user.
        std::string const copy = directory / "bin/monofan";
        fs::create_directory(directory / "bin");
        fs::copy_file(monofan, copy);
        User const user{nobody->pw_uid, nobody->pw_gid};
        // A throwaway child takes the user's rights and checks that it may execute the copy, while
        // the parent keeps root. A folder the user cannot search thus becomes a skip with a reason
        // instead of a failing run.
        pid_t const child = fork();
        if (child == 0)
            _exit(takeRightsOf(user) && access(copy.c_str(), X_OK) == 0 ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        // Any abnormal end or non-zero status of the probe counts as unreachable, including a
        // failed drop of rights inside takeRightsOf.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "user nobody cannot reach " + copy;
        // Both are set only after the probe succeeds. A test that skips therefore leaves the
        // fixture running the original program as the current user.
        program = copy;
        ordinaryUser = user;
        return "";
    }

    // Writes the bytes under a name relative to the test folder and returns the full path. Tests
    // pass that path to monofan and use it in the messages they expect.
    std::string write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return path;
    }

    // Every path in monofan's messages appears between double quotes; this builds the same form
    // for the expectations.
    static std::string quoted(std::string const& path) { return "\"" + path + "\""; }

    /** Expects the outputs of the split of name to be byte for byte what the general road,
        through float buffers, writes for each channel of the input. */
    void expectOutputsOfTheFloatRoad(std::string const& name, unsigned int channels, unsigned long long frames)
    {
        // The reference split goes through the library's general reader and writer. The outputs
        // monofan wrote must match what that path writes for each channel.
        std::string const input = directory / name;
        auto const reader = AudioFileReader::CreateReaderFor(File(input.c_str()));
        auto const length = static_cast<unsigned long long>(reader->GetLengthInSamples());
        ASSERT_EQ(length, frames);
        // One float buffer holds every frame of every channel. The ASSERT on the length comes
        // first, so the buffer is never sized from a length the case did not expect.
        AudioBuffer samples(channels, length);
        ASSERT_TRUE(reader->ReadSamples(samples, 0, length, 0));
        // The extension is kept so that the reference file gets the same writer as the output,
        // found from its name. For example, "s16.aiff" gives the extension ".aiff" and the stem
        // "s16".
        std::string const extension = name.substr(name.rfind('.'));
        std::string const stem = name.substr(0, name.rfind('.'));
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            // Channel numbers in file names start from 1. Channel 0 of "f32.wav" is compared as
            // "f32_1.wav" against "reference_1.wav".
            std::string const suffix = "_" + std::to_string(channel + 1) + extension;
            std::string const reference = directory / ("reference" + suffix);
            // The reference writer copies the input's sample rate, bits and float flag, with one
            // channel, so only the sample path can differ from monofan's output.
            auto const writer =
                AudioFileWriter::CreateWriterFor(File(reference.c_str()), reader->GetSampleRate(), 1,
                                                 reader->GetBitsPerSample(), true, reader->IsFloatingPoint());
            // A one-channel view over channel `channel` of the buffer, so the writer receives
            // exactly one input channel as its only channel.
            AudioBufferReference view;
            view.Resize(1, length);
            view.ReferenceExternalChannel(0, samples, channel);
            ASSERT_TRUE(writer->WriteSamples(view, 0, length, false));
            ASSERT_TRUE(writer->Finish());
            // The whole files are compared, headers included. A difference in any header field
            // fails the case just as a difference in a sample does.
            ASSERT_EQ(zet::test::ReadAllBytes(directory / (stem + suffix)), zet::test::ReadAllBytes(reference))
                << "channel " << channel + 1;
        }
    }

    /** The expected standard output of a split of path into numChannels outputs. */
    static std::string splitOutput(std::string const& path, unsigned int numChannels, std::vector<int> const& percents)
    {
        // The full standard output of a run with one input and no output folder: the banner
        // followed by the lines for that input.
        return banner() + splitLines(path, numChannels, percents);
    }

    /** The path of output `channel` (one-based) of input, beside it or in folder. */
    static std::string outputPath(std::string const& input, unsigned int channel, std::string const& folder = "")
    {
        // The suffix goes before the last dot. With input "/t/take.wav" and channel 2 the result
        // is "/t/take_2.wav". With folder "/out" it becomes "/out/take_2.wav", because the part
        // from the last slash is added to the folder. The folder must therefore be given without a
        // trailing slash.
        auto const stem = input.substr(0, input.rfind('.'));
        auto const extension = input.substr(input.rfind('.'));
        std::string const beside = stem + "_" + std::to_string(channel) + extension;
        return folder.empty() ? beside : folder + beside.substr(beside.rfind('/'));
    }

    /** What the split of one input prints after the banner. */
    static std::string splitLines(std::string const& path, unsigned int numChannels, std::vector<int> const& percents,
                                  std::string const& folder = "")
    {
        // The count is printed with "channels" whatever its value, so a mono input reads "(1
        // channels)". All progress lines come before any "File written" line, and the written
        // lines follow channel order.
        std::string text = "Splitting : " + quoted(path) + " (" + std::to_string(numChannels) + " channels)\n";
        text += progressLines(percents);
        for (unsigned int channel = 1; channel <= numChannels; ++channel)
            text += "File written : " + quoted(outputPath(path, channel, folder)) + "\n";
        return text;
    }

    /** The frames that the mono output at path holds as channel `channel` of a
        CountingWav input, when its header describes the file exactly (RIFF size and data
        length); -1 otherwise. */
    static long long countingFramesIn(std::string const& path, unsigned int channel)
    {
        // Every failed check returns -1 rather than failing the test. Callers compare the result
        // to a frame count, and some accept 0 or several values.
        auto const bytes = zet::test::ReadAllBytes(path);
        WavFileReader reader(File(path.c_str()));
        auto const frames = static_cast<std::size_t>(reader.GetLengthInSamples());
        // A file shorter than 12 bytes plus 2 bytes per frame cannot hold a RIFF header and that
        // much 16-bit data. A multichannel file is rejected outright.
        if (reader.GetNumChannels() != 1 || bytes.size() < 12 + 2 * frames)
            return -1;
        // The RIFF size is stored little-endian at bytes 4 to 7. The top byte is widened to 32
        // bits before the shift by 24, so a large size does not overflow int.
        std::uint32_t const riffSize = bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
        // The RIFF size must equal the file size minus the 8 bytes of "RIFF" and the size field. A
        // file cut after its header was written, or one still growing, fails here.
        if (riffSize != bytes.size() - 8)
            return -1;
        // The samples are taken as the file's last 2 × frames bytes. This holds only when the data
        // chunk closes the file and the header's frame count matches what is on disk.
        std::size_t const dataStart = bytes.size() - 2 * frames;
        for (std::size_t frame = 0; frame < frames; ++frame)
        {
            // Each sample is read back little-endian and compared with frame + 100 × channel,
            // wrapped to 16 bits. Frame 5 of channel 2 must hold 205. Frame 70000 of channel 0
            // must hold 4464, which is 70000 − 65536.
            auto const sample = static_cast<std::uint16_t>(bytes[dataStart + 2 * frame] | bytes[dataStart + 2 * frame + 1] << 8);
            if (sample != static_cast<std::uint16_t>(frame + 100 * channel))
                return -1;
        }
        return static_cast<long long>(frames);
    }

    /** Names in the folder, the trash of the runs left out. */
    std::vector<std::string> filesInDirectory() const
    {
        // Tests compare the whole listing, so any file a run left behind shows up. The trash under
        // data-home is left out, since runs create it on their own.
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(directory.Path()))
            if (entry.path().filename() != "data-home")
                names.push_back(entry.path().filename());
        // Sorted, so two listings can be compared whatever order the directory iterator yields.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Where files moved from the test folder's own file system end up, given the XDG data home
    // that run sets. Other file systems get a .Trash folder at their top, as the mount tests show.
    std::string trashFiles() const { return directory / "data-home/Trash/files"; }

    zet::test::TemporaryDirectory directory;

private:
    struct User
    {
        uid_t uid;
        gid_t gid;
    };

    // Supplementary groups and the group must be dropped while the process is still root, because
    // once setuid gives up root neither can be changed. Any failure returns false, and the callers
    // then exit.
    static bool takeRightsOf(User const& user)
    {
        return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
    }

    // Replaced by the copy in the test folder once runAsOrdinaryUser succeeds as root.
    std::string program = monofan;
    std::optional<User> ordinaryUser;
};

// Each of these argument lists ends in the help and status 1: no arguments, -h, --help, -h even
// alongside an input, and arguments without any option. The help goes to standard output only.
TEST_F(MonofanTest, HelpIsPrintedAndEndsWithStatusOne)
{
    for (auto const& arguments : std::vector<std::vector<std::string>>{
             {}, {"-h"}, {"--help"}, {"-h", "-i", "x.wav"}, {"x.wav", "y"}})
    {
        auto const result = run(arguments);
        EXPECT_EQ(result.status, 1);
        // The size of the argument list tells on failure which case broke, since two cases never
        // share a size here except the last two.
        EXPECT_EQ(result.out, banner() + help) << arguments.size();
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(MonofanTest, CommandLineErrorsAreListed)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> errors;
    };
    for (auto const& c : std::vector<Case>{
             {{"-i"}, {"missing `-i` argument"}},
             {{"-x"}, {"option `-i` is mandatory", "unrecognized option -x"}},
         })
    {
        // Errors are printed on standard output, after the banner and never on standard error, one
        // line each. A bare -x yields two lines, the missing mandatory -i and then the unknown
        // option, in that order.
        auto const result = run(c.arguments);
        std::string expected = banner();
        for (auto const& error : c.errors)
            expected += monofan + " : Error : " + error + "\n";
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(MonofanTest, InputsThatCannotBeSplitAreRefused)
{
    std::string const missing = directory / "missing.wav";
    std::string const folder = directory / "folder.wav";
    std::filesystem::create_directory(folder);
    // A file named only ".wav" whose content is text: its extension leads nowhere, and it must
    // still be refused as unreadable.
    std::string const text = write(".wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    std::string const unknown = write("notes.xyz", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    // Byte 20 of a one-channel counting WAV is overwritten with the given tag. The cases name the
    // results an unknown tag and ADPCM.
    auto const withFormatTag = [&](char const* name, unsigned char tag) {
        auto bytes = zet::test::CountingWav(1, 4);
        bytes[20] = tag;
        return write(name, bytes);
    };
    std::string const unknownTag = withFormatTag("unknown-tag.wav", 0x7A);
    std::string const adpcm = withFormatTag("adpcm.wav", 2);
    std::string const shortFormat = [&] {
        zet::test::ByteBuilder format; // the block align is the chunk's last field
        // The fmt chunk declares 14 bytes and stops at the block align, with no bits-per-sample
        // field. The file is refused as unreadable, not read with a guessed depth.
        format.Text("fmt ").Le32(14).Le16(1).Le16(2).Le32(48000).Le32(192000).Le16(4);
        return write("short-fmt.wav", zet::test::Riff({format, zet::test::DataChunk(std::vector<unsigned char>(40, 1))}));
    }();
    // 32-bit floats in 16-byte frames of two channels, so each float sits in an 8-byte container.
    // Unlike integers in wider containers, which OddButValidLayouts splits, this layout is refused
    // as unreadable.
    std::string const floatsInWideContainers =
        write("wide-floats.wav", zet::test::Riff({zet::test::FormatChunk(3, 2, 48000, 32, 16),
                                                  zet::test::DataChunk(std::vector<unsigned char>(64, 1))}));
    std::string const aiffBeyondThirtyTwoBits =
        write("thirty-three.aiff", Aiff("AIFF", {CommonChunk(2, 4, 33), SoundChunk(std::vector<unsigned char>(40, 1))}));
    std::string const aiffAdpcm = write(
        "ima4.aifc", Aiff("AIFC", {CommonChunk(1, 4, 16, zet::test::Rate44100, "ima4"), SoundChunk({1, 2, 3, 4})}));

    struct Case
    {
        std::string input;
        std::string message;
        bool splittingLine;
    };
    // Only the lossy cases print a "Splitting" line: their format is recognised, and the refusal
    // then names the first output before anything is written. Every other case stops before
    // splitting.
    for (auto const& c : std::vector<Case>{
             {missing, "Cant find " + quoted(missing) + " file.", false},
             {folder, "Cant find " + quoted(folder) + " file.", false},
             {text, "Cant read " + quoted(text) + " file.", false},
             {unknown, "Cant read " + quoted(unknown) + " file.", false},
             {unknownTag, "Cant read " + quoted(unknownTag) + " file.", false},
             // Lossy content, named before anything is written.
             {adpcm, "Microsoft ADPCM encoding is not supported. Cannot write file " + quoted(directory / "adpcm_1.wav"), true},
             {shortFormat, "Cant read " + quoted(shortFormat) + " file.", false},
             {floatsInWideContainers, "Cant read " + quoted(floatsInWideContainers) + " file.", false},
             {aiffBeyondThirtyTwoBits, "Cant read " + quoted(aiffBeyondThirtyTwoBits) + " file.", false},
             {aiffAdpcm, "IMA ADPCM encoding is not supported. Cannot write file " + quoted(directory / "ima4_1.aifc"), true},
         })
    {
        auto const result = run({"-i", c.input});
        EXPECT_EQ(result.status, 1) << c.input;
        // Each message must end its line with a newline, so a message with extra text after it
        // fails the search.
        EXPECT_NE(result.err.find(c.message + "\n"), std::string::npos) << result.err;
        // One message: what failed while probing the input is not reported on its own.
        EXPECT_EQ(result.err.find("Exception occured"), result.err.rfind("Exception occured")) << result.err;
        EXPECT_EQ(result.out.find("Splitting : ") != std::string::npos, c.splittingLine) << result.out;
        // No case may write an output, the lossy ones included.
        EXPECT_EQ(result.out.find("File written"), std::string::npos);
    }
}

/** What a program prints on its standard output; a test failure when it fails. */
std::string outputOf(std::string const& program, std::vector<std::string> const& arguments)
{
    // Runs a helper tool without the fixture's environment or change of user. A failure is
    // recorded with the tool's standard error, but the caller goes on with whatever output came
    // back.
    auto const result = zet::test::RunProgram(program, arguments);
    EXPECT_EQ(result.status, 0) << program << ": " << result.err;
    return result.out;
}

TEST_F(MonofanTest, SplitsLosslessFormatsOfLibsndfileExactly)
{
    std::string const ffmpeg = "/usr/bin/ffmpeg";
    std::string const ffprobe = "/usr/bin/ffprobe";
    std::string const sox = "/usr/bin/sox";
    // Without libsndfile, FLAC is refused as unreadable rather than split, and the test ends
    // there.
    if (!SoundFileDecoder::IsAvailable())
    {
        std::string const input = directory / "triangles.flac";
        std::filesystem::copy_file(std::string(ZET_TEST_DATA_DIR) + "/sndfile/triangles.flac", input);
        auto const result = run({"-i", input});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Cant read " + quoted(input) + " file.\n"), std::string::npos) << result.err;
        return;
    }
    // GTEST_SKIP returns from the test body, so one missing tool skips every case.
    for (auto const& tool : {ffmpeg, ffprobe, sox})
    {
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is needed to make the inputs and decode the outputs";
    }

    // 32-bit integers with 24 significant bits (what float samples carry), converted by ffmpeg
    // (or sox) into each input.
    constexpr unsigned int channels = 6;
    constexpr unsigned int frames = 70000; // more than one block
    auto const sample = [](unsigned int frame, unsigned int channel) {
        return static_cast<std::int64_t>((frame * 7919u + channel * 104729u) * 2654435761u & 0xFFFFFF00);
    };
    // The source is a 32-bit integer WAV. ffmpeg or sox turns it into each case's input.
    std::string const source = write("source.wav", zet::test::PcmWav(channels, 44100, 32, frames, sample));
    struct Case
    {
        char const* name;
        std::vector<std::string> conversion; // arguments of ffmpeg, or of sox when the first is "sox"
        char const* outputFormat;            // codec, sample format, rate, channels, bits as ffprobe shows them
    };
    for (auto const& c : std::vector<Case>{
             {"take.flac", {"-c:a", "flac", "-sample_fmt", "s16"}, "flac,s16,44100,1,16"},
             {"take.flac", {"-c:a", "flac"}, "flac,s32,44100,1,24"},
             {"take.flac", {"sox", "-D", "-b", "8"}, "flac,s16,44100,1,8"},
             {"take.w64", {"-c:a", "pcm_s24le"}, "pcm_s24le,s32,44100,1,24"},
             {"take.w64", {"-c:a", "pcm_s32le"}, "pcm_s32le,s32,44100,1,32"},
             {"take.w64", {"-c:a", "pcm_u8"}, "pcm_u8,u8,44100,1,N/A"},
             // WAVE_FORMAT_EXTENSIBLE with float samples, which libsndfile takes for integers.
             {"take.w64", {"-c:a", "pcm_f32le"}, "pcm_f32le,flt,44100,1,N/A"},
             {"take.caf", {"-c:a", "pcm_s16be"}, "pcm_s16be,s16,44100,1,N/A"},
             {"take.caf", {"-c:a", "pcm_f32be"}, "pcm_f32be,flt,44100,1,N/A"},
         })
    {
        std::string const input = directory / c.name;
        SCOPED_TRACE(input + " as " + c.outputFormat);
        // Several cases share a file name, and the previous conversion is removed first so the
        // tools never meet an existing file.
        std::filesystem::remove(input);
        if (c.conversion[0] == "sox")
        {
            // sox takes the source, its options and then the target. The leading "sox" marker is
            // dropped from the options.
            std::vector<std::string> arguments{source};
            arguments.insert(arguments.end(), c.conversion.begin() + 1, c.conversion.end());
            arguments.push_back(input);
            outputOf(sox, arguments);
        }
        else
        {
            // "-v error" keeps ffmpeg quiet unless something fails, so outputOf returns only
            // decoded data where data is asked for.
            std::vector<std::string> arguments{"-v", "error", "-i", source};
            arguments.insert(arguments.end(), c.conversion.begin(), c.conversion.end());
            arguments.push_back(input);
            outputOf(ffmpeg, arguments);
        }

        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        // The standard output must be exactly the banner, the split line, three progress lines and
        // six written lines.
        EXPECT_EQ(result.out, splitOutput(input, channels, {0, 90, 100}));

        // ffmpeg decodes the input, and the outputs merged back in channel order, to the same samples.
        bool const floats = std::string(c.outputFormat).find(",flt,") != std::string::npos;
        std::vector<std::string> merge{"-v", "error"};
        std::string const stem = input.substr(0, input.rfind('.'));
        std::string const extension = input.substr(input.rfind('.'));
        for (unsigned int channel = 1; channel <= channels; ++channel)
            merge.insert(merge.end(), {"-i", stem + "_" + std::to_string(channel) + extension});
        std::string const decodedFormat = floats ? "f32le" : "s32le";
        merge.insert(merge.end(),
                     {"-filter_complex", "amerge=inputs=" + std::to_string(channels), "-f", decodedFormat, "-"});
        std::string const expected = outputOf(ffmpeg, {"-v", "error", "-i", input, "-f", decodedFormat, "-"});
        // 70000 frames × 6 channels × 4 bytes make 1,680,000 bytes. A shorter decoding means
        // ffmpeg stopped early, and the comparison would prove nothing.
        ASSERT_EQ(expected.size(), std::size_t{frames} * channels * 4);
        // EXPECT_TRUE on the comparison keeps a failure from printing both megabyte strings, as
        // EXPECT_EQ would.
        EXPECT_TRUE(outputOf(ffmpeg, merge) == expected);
        // Every output is written alike: the first shows the format.
        EXPECT_EQ(outputOf(ffprobe, {"-v", "error", "-show_entries",
                                     "stream=codec_name,sample_fmt,sample_rate,bits_per_raw_sample,channels", "-of",
                                     "csv=p=0", stem + "_1" + extension}),
                  std::string(c.outputFormat) + "\n");
        // The outputs are removed so the next case, which may reuse the name, starts without them
        // and moves nothing to the trash.
        for (unsigned int channel = 1; channel <= channels; ++channel)
            std::filesystem::remove(stem + "_" + std::to_string(channel) + extension);
    }
}

TEST_F(MonofanTest, FailedFlacWriteStopsTheSplit)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    std::string const input = directory / "take.flac";
    std::filesystem::copy_file(std::string(ZET_TEST_DATA_DIR) + "/sndfile/triangles.flac", input);
    auto const result = run({"-i", input}, [] {
        // With SIGXFSZ ignored, a write beyond the file size limit fails with an error instead of
        // killing the program, so the program's own error path is what gets checked.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 8000; // a fraction of what each output needs
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error writing " + quoted(directory / "take_1.flac") + " file.\n"), std::string::npos)
        << result.err;
    // Failing while writing the first output means that no output may be announced as written.
    EXPECT_EQ(result.out.find("File written"), std::string::npos);
}

TEST_F(MonofanTest, SplitsEveryChannelExactly)
{
    struct Case
    {
        unsigned int channels;
        unsigned int bits;
        unsigned int frames;
        std::vector<int> percents;
    };
    // Inputs of one block print 0 and 100. Two blocks print 0, 50 and 100. The empty input prints
    // only 0. The block is 65536 frames below 33 channels and 8192 from 33 on.
    for (auto const& c : std::vector<Case>{
             {1, 16, 1000, {0, 100}},
             {10, 24, 3000, {0, 100}},
             {2, 8, 70000, {0, 90, 100}},
             {3, 32, 500, {0, 100}},
             {1, 16, 0, {0}},
             {1, 16, 131072, {0, 50, 100}}, // two whole blocks
             {32, 16, 65536, {0, 100}},     // one block of 65536 frames
             {33, 16, 16384, {0, 50, 100}}, // two blocks of 8192 frames
         })
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        auto const sample = [&](unsigned int frame, unsigned int channel) -> std::int64_t {
            // A scrambled 32-bit value per frame and channel. PcmWav keeps its low bits for the
            // depth, which is why the check below masks with (1 << bits) − 1.
            return static_cast<std::int64_t>((frame * 7919u + channel * 104729u) * 2654435761u);
        };
        // Every case writes take.wav again, after the previous case removed its outputs at the end
        // of the loop.
        std::string const input = write("take.wav", zet::test::PcmWav(c.channels, 48000, c.bits, c.frames, sample));
        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, splitOutput(input, c.channels, c.percents));

        unsigned int const bytesPerSample = c.bits / 8;
        // Float outputs carry a "fact" chunk.
        unsigned int const headerSize = c.bits == 32 ? 116 : 104;
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            std::string const output = directory / ("take_" + std::to_string(channel + 1) + ".wav");
            auto const bytes = zet::test::ReadAllBytes(output);
            // The size is header, data and one pad byte when the data length is odd. With 2
            // channels of 8 bits and 70000 frames, each output is 104 + 70000 bytes with no pad.
            // The empty input leaves a 104-byte file.
            ASSERT_EQ(bytes.size(), headerSize + c.frames * bytesPerSample + ((c.frames * bytesPerSample) & 1)) << output;
            WavFileReader reader(File(output.c_str()));
            EXPECT_EQ(reader.GetNumChannels(), 1u);
            EXPECT_EQ(reader.GetSampleRate(), 48000.0);
            EXPECT_EQ(reader.GetBitsPerSample(), static_cast<int>(c.bits));
            EXPECT_EQ(reader.IsFloatingPoint(), c.bits == 32);
            for (unsigned int frame = 0; frame < c.frames; ++frame)
            {
                auto const expected = static_cast<std::uint64_t>(sample(frame, channel));
                std::uint64_t got = 0;
                for (unsigned int byte = 0; byte < bytesPerSample; ++byte)
                    got |= static_cast<std::uint64_t>(bytes[headerSize + frame * bytesPerSample + byte]) << (8 * byte);
                std::uint64_t const mask = (1ULL << c.bits) - 1;
                if (c.bits == 32)
                {
                    // 32-bit integers come out as floats of the same value.
                    float value;
                    auto const bits32 = static_cast<std::uint32_t>(got);
                    std::memcpy(&value, &bits32, sizeof(value));
                    // The 32-bit integer scaled by 2^31 is the float expected. For example,
                    // 0x80000000 becomes −1.0f and 0x40000000 becomes 0.5f.
                    float const wanted = static_cast<float>(static_cast<std::int32_t>(expected & mask)) / 2147483648.0f;
                    // ASSERT rather than EXPECT stops at the first wrong frame, so one broken
                    // channel does not flood the log with up to 131072 failures.
                    ASSERT_EQ(value, wanted) << "frame " << frame;
                }
                else
                    ASSERT_EQ(got, expected & mask) << "channel " << channel << " frame " << frame;
            }
        }
        for (unsigned int channel = 1; channel <= c.channels; ++channel)
            std::filesystem::remove(directory / ("take_" + std::to_string(channel) + ".wav"));
    }
}

TEST_F(MonofanTest, OddButValidLayoutsSplitLikeTheirPackedForm)
{
    constexpr unsigned int channels = 2;
    constexpr unsigned int frames = 70000; // more than one block
    auto const sample = [](unsigned int frame, unsigned int channel) -> std::int64_t {
        // A signed 24-bit value: the arithmetic shift by 8 keeps the sign of the scrambled 32-bit
        // number.
        return static_cast<std::int32_t>((frame * 7919u + channel * 104729u) * 2654435761u) >> 8;
    };
    // The same 24-bit value moved to the top of a 32-bit container, as the extensible case stores
    // it.
    auto const leftJustified = [&](unsigned int frame, unsigned int channel) { return sample(frame, channel) << 8; };
    auto const packed = zet::test::LittleEndianFrames(channels, 3, frames, sample);
    // The plain 24-bit format, shared by the packed reference and by the cases that differ only in
    // their other chunks or in their sizes.
    auto const format = zet::test::FormatChunk(1, channels, 48000, 24);
    ByteBuilder emptyList;
    // A LIST chunk that declares zero bytes. It must be skipped without reading into the data
    // chunk after it.
    emptyList.Text("LIST").Le32(0);
    auto const aiffSamples = zet::test::Frames(channels, 24, frames, sample);

    struct Case
    {
        std::string name;
        std::vector<unsigned char> bytes;
        // For files whose RIFF or FORM size and data size were left at 0. The program then counts
        // the frames from the file's length and prints an extra line.
        bool sizesNeverWritten = false;
    };
    std::vector<Case> const cases = {
        {"containers.wav",
         zet::test::Riff({zet::test::FormatChunk(1, channels, 48000, 24, 8),
                          zet::test::DataChunk(zet::test::LittleEndianFrames(channels, 3, frames, sample, 4))})},
        {"extensible.wav", zet::test::Riff({zet::test::ExtensibleFormatChunk(channels, 48000, 32, pcmFormat, 24),
                                            zet::test::DataChunk(zet::test::LittleEndianFrames(channels, 4, frames,
                                                                                               leftJustified))})},
        {"empty-list.wav", zet::test::Riff({format, emptyList, zet::test::DataChunk(packed)})},
        {"streamed.wav", zet::test::Riff({format, zet::test::DataChunk(packed, 0)}, 0), true},
        {"streamed.aiff",
         Aiff("AIFF", {CommonChunk(channels, 0, 24, zet::test::Rate48000), SoundChunk(aiffSamples, 0, 0)}, 0), true},
    };
    // What the plain packed files split into.
    std::string const packedWav = write("packed.wav", zet::test::Riff({format, zet::test::DataChunk(packed)}));
    // These reference splits produce packed_1 and packed_2 in both formats. Every odd layout must
    // produce the same bytes under its own name.
    std::string const packedAiff = write("packed.aiff", zet::test::PcmAiff(channels, 24, frames, sample));
    ASSERT_EQ(run({"-i", packedWav}).status, 0);
    ASSERT_EQ(run({"-i", packedAiff}).status, 0);

    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const input = write(c.name, c.bytes);
        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        std::string expected = splitOutput(input, channels, {0, 90, 100});
        // The "Unfinished recording" line comes after the split line and before the first progress
        // line. It prints the frame count with a thousands separator.
        if (c.sizesNeverWritten)
            expected.insert(expected.find("Progress"),
                            "Unfinished recording : " + quoted(input) +
                                " counts 0 frames and holds 70,000: all of them are split\n");
        EXPECT_EQ(result.out, expected);
        std::string const stem = c.name.substr(0, c.name.rfind('.'));
        std::string const extension = c.name.substr(c.name.rfind('.'));
        for (unsigned int channel = 1; channel <= channels; ++channel)
        {
            std::string const suffix = "_" + std::to_string(channel) + extension;
            // Whole files are compared, so the outputs carry no trace of the input's containers,
            // extensible header, LIST chunk or missing sizes.
            ASSERT_EQ(zet::test::ReadAllBytes(directory / (stem + suffix)),
                      zet::test::ReadAllBytes(directory / ("packed" + suffix)));
        }
    }
}

TEST_F(MonofanTest, SamplesThatKeepTheirEncodingSplitLikeTheFloatRoad)
{
    // Extremes first (full scale both ways, -1, 0, the smallest steps; as floats: NaN, -0,
    // a denormal, ±1, infinity), then scrambled values, in the top bits of each depth.
    auto const sample = [](unsigned int bits) {
        // Each depth gets a generator that takes the top bits of a 32-bit pattern. Shifting right
        // by 32 − bits turns 0x7FFFFFFF into 0x7FFF for 16 bits and 0x80000000 into 0x80 for 8
        // bits.
        return [bits](unsigned int frame, unsigned int channel) -> std::int64_t {
            static std::uint32_t const extremes[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x00000000, 0x80000001,
                                                     0x00000001, 0x3F800000, 0xBF800000, 0x7F800000};
            // Nine of every 64 consecutive frames per channel hold the extremes. The offset by
            // channel makes each channel meet them at different frames.
            unsigned int const index = (frame + channel) % 64;
            std::uint32_t const raw = index < std::size(extremes) ? extremes[index]
                                                                  : (frame * 7919u + channel * 104729u) * 2654435761u;
            return static_cast<std::int64_t>(raw >> (32 - bits));
        };
    };
    // A WAV with format tag 3 whose 32-bit samples are the raw patterns. The extremes then read as
    // the special float values listed above.
    auto const floatWav = [&](unsigned int channels, unsigned int frames) {
        return zet::test::Riff({zet::test::FormatChunk(3, channels, 48000, 32),
                                zet::test::DataChunk(zet::test::LittleEndianFrames(channels, 4, frames, sample(32)))});
    };
    auto const floatAiff = [&](unsigned int channels, unsigned int frames) {
        // AIFF-C with compression "fl32", so the same float patterns are also checked in
        // big-endian order.
        auto const common = CommonChunk(static_cast<std::uint16_t>(channels), frames, 32, zet::test::Rate48000, "fl32");
        return Aiff("AIFC", {zet::test::VersionChunk(), common,
                             SoundChunk(zet::test::Frames(channels, 32, frames, sample(32)))});
    };
    struct Case
    {
        std::string name;
        unsigned int channels;
        unsigned int frames;
        std::vector<unsigned char> bytes;
    };
    // Frame counts odd and off the blocks of 65536 (8192 from 33 channels on).
    std::vector<Case> const cases = {
        {"u8.wav", 3, 65536 + 7, zet::test::PcmWav(3, 48000, 8, 65536 + 7, sample(8))},
        {"s16.wav", 1, 131073, zet::test::PcmWav(1, 48000, 16, 131073, sample(16))},
        {"s24.wav", 2, 1001, zet::test::PcmWav(2, 48000, 24, 1001, sample(24))},
        {"s24-many.wav", 33, 8192 * 2 + 5, zet::test::PcmWav(33, 48000, 24, 8192 * 2 + 5, sample(24))},
        {"f32.wav", 3, 70001, floatWav(3, 70001)},
        {"f32-many.wav", 40, 9001, floatWav(40, 9001)},
        {"s8.aiff", 2, 70001, zet::test::PcmAiff(2, 8, 70001, sample(8))},
        {"s16.aiff", 33, 8193, zet::test::PcmAiff(33, 16, 8193, sample(16))},
        {"s24.aiff", 3, 65537, zet::test::PcmAiff(3, 24, 65537, sample(24))},
        {"f32.aifc", 2, 999, floatAiff(2, 999)},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const input = write(c.name, c.bytes);
        ASSERT_EQ(run({"-i", input}).status, 0);
        // The input must report a packed encoding. Otherwise monofan itself would take the float
        // road, and matching that road would prove nothing about the direct one.
        ASSERT_TRUE(AudioFileReader::CreateReaderFor(File(input.c_str()))->GetPackedSampleEncoding().has_value())
            << "the split took the float road itself";
        expectOutputsOfTheFloatRoad(c.name, c.channels, c.frames);
    }
}

TEST_F(MonofanTest, FramesWiderThanTheirSamplesTakeTheFloatRoad)
{
    // A depth beyond 64 bits is derived from the bytes per second: 16 channels of 33 bytes
    // make 16-bit samples with a byte left over in each frame.
    constexpr unsigned int channels = 16;
    constexpr unsigned int frames = 1000;
    // 33000 bytes filled with i × 7 modulo 256, so neighbouring bytes differ and any shift in how
    // frames are cut shows up in the comparison.
    std::vector<unsigned char> samples(frames * 33);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<unsigned char>(i * 7);
    // 100 bits per sample and a block align of 33 bytes for 16 channels. The depth cannot come
    // from the bits field, which is the case the existing comment describes.
    std::string const input = write("wide.wav", zet::test::Riff({zet::test::FormatChunk(1, channels, 48000, 100, 33),
                                                                 zet::test::DataChunk(samples)}));
    ASSERT_EQ(run({"-i", input}).status, 0);
    expectOutputsOfTheFloatRoad("wide.wav", channels, frames);
}

TEST_F(MonofanTest, BW64InputsSplitLikeRF64)
{
    auto bytes = zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/wav/rf64.wav");
    // The stored RF64 file is reused with its first four bytes replaced by "BW64". Everything else
    // stays identical, so the same reference applies.
    std::copy_n("BW64", 4, bytes.begin());
    std::string const input = write("take.bw64", bytes);
    auto const result = run({"-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // Decoded by ffmpeg from the RF64 file, as interleaved 32-bit samples.
    auto const reference = zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/wav/rf64.s32");
    // The reference holds 4 bytes per sample for 2 channels, so 8 bytes per frame.
    std::size_t const frames = reference.size() / 8;
    for (unsigned int channel = 0; channel < 2; ++channel)
    {
        std::string const output = directory / ("take_" + std::to_string(channel + 1) + ".bw64");
        auto const written = zet::test::ReadAllBytes(output);
        // 104 header bytes and 2 bytes per frame: the outputs are 16-bit.
        ASSERT_EQ(written.size(), 104 + frames * 2) << output;
        for (std::size_t frame = 0; frame < frames; ++frame)
        {
            std::uint32_t expected;
            std::memcpy(&expected, reference.data() + 4 * (frame * 2 + channel), 4);
            auto const got = static_cast<std::uint32_t>(written[104 + 2 * frame] | written[105 + 2 * frame] << 8);
            // The decoded 32-bit value carries the 16-bit sample in its top half. For example,
            // 0x12340000 must be stored as 0x1234.
            ASSERT_EQ(got, expected >> 16) << output << " frame " << frame;
        }
    }
}

TEST_F(MonofanTest, InputThatShrinksUnderTheSplitIsAReadError)
{
    // 4 channels of 4,000,000 16-bit frames, about 32 MB of data. This is long enough that the
    // split is still reading when the input is cut.
    std::string const source = write("source.wav", zet::test::CountingWav(4, 4000000));
    struct Case
    {
        char const* name;
        char const* program; // that converts the source, or none: the source itself
        std::vector<std::string> before; // its options before the source
        std::vector<std::string> after;  // and after it
        bool needsDecoder;
    };
    // A RIFF input, a big-endian RIFX input made by sox, and mu-law W64 and A-law CAF made by
    // ffmpeg. The last two need the libsndfile decoder and are skipped without it.
    for (auto const& c : std::vector<Case>{
             {"long.wav", nullptr, {}, {}, false},
             {"long-rifx.wav", "/usr/bin/sox", {"-V1"}, {"-B"}, false},
             {"long.w64", "/usr/bin/ffmpeg", {"-v", "error", "-i"}, {"-c:a", "pcm_mulaw"}, true},
             {"long.caf", "/usr/bin/ffmpeg", {"-v", "error", "-i"}, {"-c:a", "pcm_alaw"}, true},
         })
    {
        SCOPED_TRACE(c.name);
        if (c.needsDecoder && !SoundFileDecoder::IsAvailable())
            continue;
        std::string const input = directory / c.name;
        if (c.program == nullptr)
            std::filesystem::copy_file(source, input);
        else
        {
            std::vector<std::string> arguments = c.before;
            arguments.push_back(source);
            arguments.insert(arguments.end(), c.after.begin(), c.after.end());
            arguments.push_back(input);
            ASSERT_EQ(zet::test::RunProgram(c.program, arguments).status, 0);
        }
        std::string const stem = input.substr(0, input.rfind('.'));
        std::string const firstOutput = stem + "_1" + input.substr(input.rfind('.'));
        bool truncated = false;
        // Once a block is written the reader is open: the rest of the input disappears.
        auto const result = run({"-i", input}, {}, [&](pid_t) {
            if (!truncated && std::filesystem::exists(firstOutput) && std::filesystem::file_size(firstOutput) > 200)
            {
                // 8000 bytes is far less than the rest of the split needs, so a later read must
                // fail rather than return a short block as if it were whole.
                std::filesystem::resize_file(input, 8000);
                truncated = true;
            }
        });
        // If the split finished before the cut, the case would test nothing, so it fails here
        // instead.
        ASSERT_TRUE(truncated);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Error reading " + quoted(input) + " file.\n"), std::string::npos) << result.err;
        // A read error ends the split without announcing any output as written.
        EXPECT_EQ(result.out.find("File written"), std::string::npos) << result.out;
    }
}

TEST_F(MonofanTest, SplitsAiffFilesIntoBigEndianAiffOutputs)
{
    struct Case
    {
        char const* name;
        char const* compression; // empty: plain AIFF
        unsigned int channels;
        unsigned int bits;
        unsigned int frames;
        std::vector<int> percents;
    };
    for (auto const& c : std::vector<Case>{
             {"take.aiff", "", 2, 16, 1000, {0, 100}},
             {"take.aif", "", 3, 24, 333, {0, 100}},
             {"take.aiff", "", 1, 8, 70001, {0, 90, 100}},
             {"take.aiff", "", 4, 32, 500, {0, 100}},
             {"take.aiff", "sowt", 2, 16, 100, {0, 100}},
             {"take.AIF", "sowt", 2, 24, 99, {0, 100}},
             {"take.aiff", "twos", 33, 16, 16384, {0, 50, 100}},
             {"take.aiff", "", 1, 16, 0, {0}},
         })
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.compression + ", " + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.bits) + " bits");
        // 32-bit samples go through floats: those with more than 24 significant bits would not come back.
        std::uint32_t const mask = c.bits == 32 ? 0xFFFFFF00 : 0xFFFFFFFF;
        // Each case builds its sample function with the case's mask, so 32-bit cases keep only
        // their top 24 bits.
        auto const sample = [&](unsigned int frame, unsigned int channel) -> std::int64_t {
            return static_cast<std::int64_t>((frame * 7919u + channel * 104729u) * 2654435761u & mask);
        };
        // "sowt" stores little-endian samples, and every other form, plain AIFF and "twos" alike,
        // stores them big-endian.
        bool const littleEndian = std::string(c.compression) == "sowt";
        std::vector<zet::test::ByteBuilder> chunks;
        // Only AIFF-C inputs carry a version chunk and a compression type. An empty compression
        // makes a plain AIFF form.
        if (*c.compression != 0)
            chunks.push_back(zet::test::VersionChunk());
        chunks.push_back(CommonChunk(static_cast<std::uint16_t>(c.channels), c.frames,
                                     static_cast<std::uint16_t>(c.bits), zet::test::Rate48000, c.compression));
        chunks.push_back(SoundChunk(zet::test::Frames(c.channels, c.bits, c.frames, sample, !littleEndian)));
        // The same function decides the form type, so a compressed case is always an AIFC form.
        std::string const input = write(c.name, Aiff(*c.compression != 0 ? "AIFC" : "AIFF", chunks));

        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, splitOutput(input, c.channels, c.percents));

        std::string const extension = input.substr(input.rfind('.'));
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            std::string const output = directory / ("take_" + std::to_string(channel + 1) + extension);
            // The outputs are plain big-endian AIFF whatever the input form was. A "sowt" input
            // comes out with its bytes swapped, and the extension keeps the input's spelling,
            // ".AIF" included.
            auto expected = zet::test::WrittenHeader(1, zet::test::Rate48000, c.bits, c.frames);
            expected.Raw(zet::test::Frames(1, c.bits, c.frames, [&](unsigned int frame, unsigned int) {
                return sample(frame, channel);
            }));
            // Adds one zero byte when the total so far is odd, as the chunk rules of AIFF require.
            expected.Zeros(expected.Size() & 1);
            ASSERT_EQ(zet::test::ReadAllBytes(output), expected.Bytes()) << output;
            // The outputs are removed so that the next case, often of the same name, moves nothing
            // to the trash and its comparison sees only its own files.
            std::filesystem::remove(output);
        }
    }
}

TEST_F(MonofanTest, FloatAiffBecomesUnclippedFloatAifc)
{
    // Values beyond ±1.0 (1.5, −3.0, 2.0) must survive the split without clipping.
    std::vector<float> const left = {0.5f, 1.5f, -3.0f, -1.0f, 0.25f};
    std::vector<float> const right = {-0.5f, 1.0f, 0.0f, 2.0f, -0.25f};
    zet::test::ByteBuilder frames;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        std::uint32_t bits[2];
        std::memcpy(&bits[0], &left[i], 4);
        std::memcpy(&bits[1], &right[i], 4);
        frames.Be32(bits[0]).Be32(bits[1]);
    }
    auto const common = CommonChunk(2, 5, 32, zet::test::Rate44100, "fl32");
    // The input's name ends in ".aif", yet it is an AIFF-C float file. The outputs keep that name
    // and take the "fl32" AIFF-C header.
    std::string const input =
        write("float.aif", Aiff("AIFC", {zet::test::VersionChunk(), common, SoundChunk(frames.Bytes())}));
    auto const result = run({"-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, splitOutput(input, 2, {0, 100}));

    auto first = zet::test::WrittenHeader(1, zet::test::Rate44100, 32, 5, "fl32");
    // The IEEE bit patterns of 0.5, 1.5, −3.0, −1.0 and 0.25, written big-endian in the order of
    // the left channel.
    first.Be32(0x3F000000).Be32(0x3FC00000).Be32(0xC0400000).Be32(0xBF800000).Be32(0x3E800000);
    auto second = zet::test::WrittenHeader(1, zet::test::Rate44100, 32, 5, "fl32");
    second.Be32(0xBF000000).Be32(0x3F800000).Be32(0).Be32(0x40000000).Be32(0xBE800000);
    EXPECT_EQ(zet::test::ReadAllBytes(directory / "float_1.aif"), first.Bytes());
    EXPECT_EQ(zet::test::ReadAllBytes(directory / "float_2.aif"), second.Bytes());
}

/** Interleaved 32-bit float samples of the file as a program decodes it; empty without the program. */
std::vector<float> decodedBy(std::string const& program, std::string const& path)
{
    // sox writes raw little-endian 32-bit floats, and ffmpeg writes f32le. Both go to standard
    // output, so the samples can be compared across programs.
    std::vector<std::string> const arguments =
        program == "sox" ? std::vector<std::string>{path, "-t", "raw", "-e", "floating-point", "-b", "32", "-L", "-"}
                         : std::vector<std::string>{"-v", "error", "-i", path, "-f", "f32le", "-"};
    auto const result = zet::test::RunProgram("/usr/bin/" + program, arguments);
    EXPECT_EQ(result.status, 0) << program << " " << path << ": " << result.err;
    // Only whole 4-byte samples are copied. A failed run with no output gives an empty vector.
    std::vector<float> samples(result.out.size() / 4);
    std::memcpy(samples.data(), result.out.data(), samples.size() * 4);
    return samples;
}

TEST_F(MonofanTest, AifcOutputsAreReadByOtherPrograms)
{
    struct Case
    {
        char const* name;
        std::string compression;
        unsigned int bits;
    };
    unsigned int const channels = 2;
    unsigned int const frames = 1001; // odd 24-bit data, so the outputs end with a pad byte
    // One 24-bit uncompressed AIFF-C input and one "fl32" input. Both are read back through
    // external programs.
    for (auto const& c : {Case{"take.aifc", "NONE", 24}, Case{"loud.aif", "fl32", 32}})
    {
        SCOPED_TRACE(c.name);
        auto const sample = [&](unsigned int frame, unsigned int channel) -> std::int64_t {
            if (c.compression == "fl32")
            {
                // Beyond full scale, where integer outputs would clip.
                float const value = 1.25f * std::sin(0.01f * static_cast<float>(frame) + static_cast<float>(channel));
                std::uint32_t bits;
                std::memcpy(&bits, &value, 4);
                // The float's bit pattern is returned as an integer, so Frames writes exactly
                // those 32 bits.
                return bits;
            }
            return static_cast<std::int32_t>((frame * 7919u + channel * 104729u) * 2654435761u) >> 8;
        };
        auto const samples = zet::test::Frames(channels, c.bits, frames, sample);
        auto const common = CommonChunk(channels, frames, static_cast<std::uint16_t>(c.bits), zet::test::Rate48000,
                                        c.compression);
        std::string const input = write(c.name, Aiff("AIFC", {zet::test::VersionChunk(), common, SoundChunk(samples)}));
        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;

        // Each available program must decode the outputs to the same floats it decodes from the
        // matching channel of the input. Programs that are not installed are passed over.
        for (std::string const program : {"sox", "ffmpeg"})
        {
            if (!std::filesystem::exists("/usr/bin/" + program))
                continue;
            auto const whole = decodedBy(program, input);
            // 2 channels × 1001 frames make 2002 decoded samples. Anything else means the program
            // misread the input's length.
            ASSERT_EQ(whole.size(), channels * frames) << program;
            for (unsigned int channel = 0; channel < channels; ++channel)
            {
                std::string const name = std::string(c.name);
                std::string const output =
                    directory / (name.substr(0, name.rfind('.')) + "_" + std::to_string(channel + 1) +
                                 name.substr(name.rfind('.')));
                std::vector<float> expected;
                for (unsigned int frame = 0; frame < frames; ++frame)
                    expected.push_back(whole[frame * channels + channel]);
                EXPECT_EQ(decodedBy(program, output), expected) << program << " " << output;
            }
        }
    }
}

TEST_F(MonofanTest, SplitsAiffFilesFromOtherPrograms)
{
    struct Case
    {
        char const* file;
        unsigned int channels;
        unsigned int bits;
        char const* reference; // interleaved 32-bit samples decoded by the program that wrote the file
        bool floatingPoint;
    };
    for (auto const& c : std::vector<Case>{
             {"stereo16.aiff", 2, 16, "stereo16.s32", false},
             {"sowt16.aifc", 2, 16, "sowt16.s32", false},
             {"surround24.aiff", 6, 24, "surround24.s32", false},
             {"sox24.aiff", 2, 24, "sox24.s32", false},
             {"float3.aifc", 3, 32, "float3.f32", true},
         })
    {
        SCOPED_TRACE(c.file);
        std::string const dataDir = std::string(ZET_TEST_DATA_DIR) + "/aiff/";
        // Outputs are written beside the input, under a name that the AIFF writer takes.
        std::string const input = directory / "real.aiff";
        // Every case copies its file over the previous one, so the outputs always take the names
        // real_1.aiff and up.
        std::filesystem::copy_file(dataDir + c.file, input, std::filesystem::copy_options::overwrite_existing);
        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;

        auto const reference = zet::test::ReadAllBytes(dataDir + c.reference);
        // The reference holds 4 bytes per decoded sample, so its size divided by 4 and by the
        // channels gives the frames.
        std::size_t const frames = reference.size() / 4 / c.channels;
        unsigned int const bytesPerSample = c.bits / 8;
        // Float samples stay float, in AIFF-C's "fl32" form and its longer header.
        std::size_t const headerSize = c.floatingPoint ? 92 : 54;
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            auto const output = zet::test::ReadAllBytes(directory / ("real_" + std::to_string(channel + 1) + ".aiff"));
            // The expected size is header, data and one pad byte when the data length is odd, as
            // with 3 bytes per frame and an odd frame count.
            ASSERT_EQ(output.size(), headerSize + frames * bytesPerSample + ((frames * bytesPerSample) & 1));
            for (std::size_t frame = 0; frame < frames; ++frame)
            {
                std::uint32_t expected;
                std::memcpy(&expected, reference.data() + 4 * (frame * c.channels + channel), 4);
                std::uint32_t got = 0;
                for (unsigned int byte = 0; byte < bytesPerSample; ++byte)
                    got = got << 8 | output[headerSize + frame * bytesPerSample + byte];
                // The decoded 32-bit sample carries the output's bits at its top. A 16-bit case
                // compares the top 16 bits. Float cases shift by 0 and compare the exact float
                // patterns.
                ASSERT_EQ(got, expected >> (32 - c.bits)) << "channel " << channel << " frame " << frame;
            }
        }
    }
}

TEST_F(MonofanTest, OpenFileLimitIsCheckedBeforeAnyOutput)
{
    // Forty channels need forty outputs open at the same time.
    std::string const input = write("wide.wav", zet::test::CountingWav(40, 100));
    struct Case
    {
        char const* name;
        rlim_t soft;
        bool hardToo;
        bool splits;
        int heldAboveTheLimit = 0; // descriptors open at numbers no new one can take
    };
    for (auto const& c : std::vector<Case>{
             {"soft limit below, hard limit above", 16, false, true}, // raised as far as needed
             {"hard limit below", 32, true, false},
             {"descriptors above the limit take none of its numbers", 64, true, true, 60},
         })
    {
        SCOPED_TRACE(c.name);
        auto const result = run({"-i", input}, [&] {
            // Sixty copies of standard error sit at descriptors 100 to 159. They count as open
            // files but leave every number below the limit of 64 free except 0 to 2, and the case
            // expects the split to succeed.
            for (int held = 0; held < c.heldAboveTheLimit; ++held)
                dup2(STDERR_FILENO, 100 + held);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            // A soft limit below what the split needs. When hardToo is set, the hard limit drops
            // as well, and the program cannot raise it again.
            limit.rlim_cur = c.soft;
            if (c.hardToo)
                limit.rlim_max = c.soft;
            setrlimit(RLIMIT_NOFILE, &limit);
        });
        if (c.splits)
        {
            EXPECT_EQ(result.status, 0) << result.err;
            for (unsigned int channel = 0; channel < 40; ++channel)
                EXPECT_EQ(countingFramesIn(directory / ("wide_" + std::to_string(channel + 1) + ".wav"), channel), 100);
            for (unsigned int channel = 1; channel <= 40; ++channel)
                std::filesystem::remove(directory / ("wide_" + std::to_string(channel) + ".wav"));
        }
        else
        {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find("Cant open 40 output files at once: the limit of open files is too low"),
                      std::string::npos)
                << result.err;
            // Refusal comes before any file is created, so the folder still holds only the input
            // and no trash was made.
            EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"wide.wav"});
        }
    }
}

TEST_F(MonofanTest, LossyInputsAreReadButNotEncodedAgain)
{
    struct Case
    {
        char const* data;
        char const* name;
        char const* format;
        bool needsDecoder;
    };
    for (auto const& c : std::vector<Case>{
             {"mp3/stereo-128k-tagged.mp3", "song.mp3", "MP3", false},
             {"mp3/l2-fl10.bit", "song.mp2", "MPEG audio", false},
             {"sndfile/triangles.ogg", "song.ogg", "Ogg Vorbis", true},
         })
    {
        std::string const input = directory / c.name;
        SCOPED_TRACE(input);
        std::filesystem::copy_file(std::string(ZET_TEST_DATA_DIR) + "/" + c.data, input);
        auto const result = run({"-i", input});
        EXPECT_EQ(result.status, 1);
        // Without libsndfile, Ogg Vorbis is refused as unreadable. The MP3 and MPEG audio cases
        // are read in either build.
        if (c.needsDecoder && !SoundFileDecoder::IsAvailable())
        {
            EXPECT_NE(result.err.find("Cant read " + quoted(input) + " file.\n"), std::string::npos) << result.err;
        }
        else
        {
            std::string const extension = input.substr(input.rfind('.'));
            std::string const output = directory / ("song_1" + extension);
            // Standard output ends after the split line: the refusal comes before any progress.
            EXPECT_EQ(result.out, banner() + "Splitting : " + quoted(input) + " (2 channels)\n");
            EXPECT_NE(result.err.find(std::string(c.format) + " encoding is not supported. Cannot write file " +
                                      quoted(output) + "\n"),
                      std::string::npos)
                << result.err;
        }
        // Nothing but the input.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()), {}), 1);
        // The input is removed so that the next case's count again sees only that case's own
        // input.
        std::filesystem::remove(input);
    }
}

TEST_F(MonofanTest, AnInputIsOpenedAndParsedOnce)
{
    struct Case
    {
        char const* data;
        char const* name;
        int status;
        // An MP3 file is told by its name after a look at its first bytes; its reader, which
        // walks every frame when it is made, opens the file again.
        int opens;
        bool needsDecoder;
    };
    for (auto const& c : std::vector<Case>{
             {"wav/stereo16.wav", "take.wav", 0, 1, false},
             {"aiff/stereo16.aiff", "take.aiff", 0, 1, false},
             {"sndfile/triangles.flac", "take.flac", 0, 1, true},
             {"mp3/stereo-128k-tagged.mp3", "song.mp3", 1, 2, false},
         })
    {
        if (c.needsDecoder && !SoundFileDecoder::IsAvailable())
            continue;
        std::string const input = directory / c.name;
        SCOPED_TRACE(input);
        std::filesystem::copy_file(std::string(ZET_TEST_DATA_DIR) + "/" + c.data, input);
        // FileOpenCounter must be watching the input before the run starts, or the count would
        // mean nothing.
        zet::test::FileOpenCounter opens(input);
        ASSERT_TRUE(opens.IsWatching());
        // Counted while the run goes on, so that no open hides behind another.
        auto const result = run({"-i", input}, {}, [&](pid_t) { opens.Count(); });
        // The MP3 split ends with status 1, since lossy inputs are not encoded again. Its opens
        // are still counted.
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(opens.Count(), c.opens);
    }
}

TEST_F(MonofanTest, ReplacedOutputsGoToTheTrash)
{
    // Two channels of 100 frames make each output 104 + 100 × 2 = 304 bytes.
    std::string const input = write("take.wav", zet::test::CountingWav(2, 100));
    std::string const firstOutput = write("take_1.wav", {'o', 'l', 'd'});
    // The first run moves the hand-made 3-byte take_1.wav to the trash. The second run moves both
    // 304-byte outputs of the first run.
    ASSERT_EQ(run({"-i", input}).status, 0);
    ASSERT_EQ(run({"-i", input}).status, 0);

    std::vector<std::uintmax_t> sizes;
    for (auto const& entry : std::filesystem::directory_iterator(trashFiles()))
        sizes.push_back(entry.file_size());
    std::sort(sizes.begin(), sizes.end());
    // The hand-made file and the outputs of the first run, none destroyed.
    EXPECT_EQ(sizes, (std::vector<std::uintmax_t>{3, 304, 304}));
    // The file now in place is the second run's output, of the same 304 bytes.
    EXPECT_EQ(std::filesystem::file_size(firstOutput), 304u);
}

TEST_F(MonofanTest, FailedWriteStopsWithValidOutputs)
{
    // Each output needs 104 + 1,200,000 bytes, twice what the limit below allows.
    std::string const input = write("take.wav", zet::test::CountingWav(2, 600000));
    auto const result = run({"-i", input}, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // The limit leaves room for 300,000 frames of 2 bytes after the header.
        limit.rlim_cur = 104 + 300000 * 2; // room for the first block in which the outputs gather
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    std::string const firstOutput = directory / "take_1.wav";
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error writing " + quoted(firstOutput) + " file.\n"), std::string::npos) << result.err;
    // Both outputs end before the block that failed, with headers that describe them.
    long long const written = countingFramesIn(firstOutput, 0);
    // Some frames were written, at most the 300,000 that fit, and the header matches them.
    // countingFramesIn returns −1 for a header that overstates the data.
    EXPECT_GT(written, 0);
    EXPECT_LE(written, 300000);
    // The second output stops at the same frame as the first.
    EXPECT_EQ(countingFramesIn(directory / "take_2.wav", 1), written);
}

TEST_F(MonofanTest, OutputsWithoutRoomForTheirPadByteFailTheSplit)
{
    // Stereo 24-bit of 1001 frames: every output holds 3003 bytes and needs a pad byte.
    std::string const input = write("odd.wav", zet::test::PcmWav(2, 48000, 24, 1001, [](unsigned int frame,
                                                                                       unsigned int channel) {
        return static_cast<std::int64_t>(frame * 1000 + channel);
    }));
    auto const result = run({"-i", input}, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        // 3107 bytes hold the header and the 3003 data bytes but not the pad byte, which would
        // make 3108.
        limit.rlim_cur = 104 + 3003;
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    std::string const firstOutput = directory / "odd_1.wav";
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error writing " + quoted(firstOutput) + " file.\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("File written"), std::string::npos) << result.out;
    // Without its last frame the output needs no pad byte and its header is true.
    auto const bytes = zet::test::ReadAllBytes(firstOutput);
    // The output is cut back to 1000 whole frames, 3000 even bytes, which need no pad byte.
    ASSERT_EQ(bytes.size(), 104u + 3000);
    // The RIFF size is the file size minus 8: 3104 − 8 = 3096.
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, static_cast<int>(bytes.size() - 8));
    EXPECT_EQ(WavFileReader(File(firstOutput.c_str())).GetLengthInSamples(), 1000);
}

TEST_F(MonofanTest, StopSignalsFinishTheOutputsWrittenSoFar)
{
    constexpr unsigned int frames = 8000000;
    // Four channels of 8,000,000 frames keep the split busy long enough for the signal to arrive
    // while it writes.
    std::string const input = write("long.wav", zet::test::CountingWav(4, frames));
    std::string const firstOutput = directory / "long_1.wav";
    struct Case
    {
        char const* name;
        int signal;
        bool ignoredAtStart; // as under nohup: the split goes on
        int status;
    };
    // The expected status is 128 plus the signal number: SIGINT gives 130, SIGTERM 143 and SIGHUP
    // 129. A SIGHUP ignored from the start lets the split finish with 0.
    for (auto const& c : std::vector<Case>{
             {"SIGINT", SIGINT, false, 130},
             {"SIGTERM", SIGTERM, false, 143},
             {"SIGHUP", SIGHUP, false, 129},
             {"SIGHUP ignored", SIGHUP, true, 0},
         })
    {
        SCOPED_TRACE(c.name);
        bool signalled = false;
        // The outputs exist once the stop signals are caught and before any block is read.
        auto const result = run(
            {"-i", input},
            [&] {
                // An ignored signal stays ignored across exec, as nohup arranges. The program must
                // leave it that way rather than catch it.
                if (c.ignoredAtStart)
                    signal(c.signal, SIG_IGN);
                // On a busy machine the split could end before this test gets to send the
                // signal: the test runs first.
                setpriority(PRIO_PROCESS, 0, 19);
            },
            [&](pid_t child) {
                // Sent once, as soon as the first output exists. Per the comment above the run,
                // the handlers are in place by then.
                if (!signalled && std::filesystem::exists(firstOutput))
                {
                    kill(child, c.signal);
                    signalled = true;
                }
            });
        EXPECT_EQ(result.status, c.status);
        if (c.status == 0)
            EXPECT_EQ(result.err, "");
        else
        {
            // The whole of standard error is this one line: no other message accompanies the stop.
            EXPECT_EQ(result.err, "Split interrupted by signal " + std::to_string(c.signal) +
                                      ": the output files hold the frames written so far.\n");
            EXPECT_EQ(result.out.find("File written"), std::string::npos);
        }
        // The first output's count is the reference that every other channel must match.
        long long const firstWritten = countingFramesIn(firstOutput, 0);
        for (unsigned int channel = 0; channel < 4; ++channel)
        {
            std::string const path = directory / ("long_" + std::to_string(channel + 1) + ".wav");
            long long const written = countingFramesIn(path, channel);
            if (c.status == 0)
                EXPECT_EQ(written, frames) << path;
            else
            {
                EXPECT_GT(written, 0) << path;
                EXPECT_LT(written, frames) << path;
                // Stopped between the pieces written: every output holds the same frames.
                EXPECT_EQ(written, firstWritten) << path;
            }
        }
        for (unsigned int channel = 0; channel < 4; ++channel)
            std::filesystem::remove(directory / ("long_" + std::to_string(channel + 1) + ".wav"));
    }
}

TEST_F(MonofanTest, KilledSplitLeavesHeadersThatDescribeAlmostEverything)
{
    unsigned int const rate = 44100;
    std::string const input = write("long.wav", zet::test::CountingWav(4, 8000000, rate));
    std::string const firstOutput = directory / "long_1.wav";
    bool killed = false;
    auto const result = run({"-i", input}, {}, [&](pid_t child) {
        std::error_code ignored;
        // file_size with an error code returns no size while the output does not exist yet, so the
        // kill waits for more than 4 MiB (4 << 20 bytes) in the first output.
        if (!killed && std::filesystem::file_size(firstOutput, ignored) > (4u << 20) && !ignored)
        {
            // SIGKILL cannot be caught, so the headers on disk are only what the program had
            // already written before the kill.
            kill(child, SIGKILL);
            killed = true;
        }
    });
    // The status of a child killed by SIGKILL is 128 + 9 = 137.
    ASSERT_EQ(result.status, 128 + SIGKILL);
    for (unsigned int channel = 1; channel <= 4; ++channel)
    {
        std::string const path = directory / ("long_" + std::to_string(channel) + ".wav");
        // Data on disk is the file size minus the 104-byte header.
        long long const dataOnDisk = static_cast<long long>(std::filesystem::file_size(path)) - 104;
        WavFileReader reader(File(path.c_str()));
        long long const dataDescribed = reader.GetLengthInSamples() * 2;
        EXPECT_LE(dataDescribed, dataOnDisk) << path;
        // The header may lag behind the data on disk by at most one second of audio: 44100 frames
        // × 2 bytes = 88,200 bytes.
        EXPECT_LE(dataOnDisk - dataDescribed, static_cast<long long>(rate) * 2) << path << ": more than a second lost";
    }
}

TEST_F(MonofanTest, FullDiskStopsWithOneMessageAndNoEmptyOutputs)
{
    // A tiny file system of 16 pages: the input takes 15, the first output's header the last.
    std::string const disk = directory / "disk";
    std::filesystem::create_directory(disk);
    // Mounting needs privileges the test may lack, and then the test is skipped.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::string const input = disk + "/full.wav";
    // (15 × 4096 − 44) / 8 gives 7674 frames of 8 bytes each: 4 channels of 2 bytes. With its
    // header, the input fits within 15 of the 16 pages.
    zet::test::WriteAllBytes(input, zet::test::CountingWav(4, (15 * 4096 - 44) / 8));
    auto const result = run({"-i", input});
    std::vector<std::uintmax_t> sizes;
    // The sizes are read before unmounting, since the files vanish from view with the mount.
    for (auto const& entry : std::filesystem::directory_iterator(disk))
        if (entry.path() != input)
            sizes.push_back(entry.file_size());
    // A lazy unmount detaches the file system even if something still holds it, so the test folder
    // can be removed afterwards.
    umount2(disk.c_str(), MNT_DETACH);

    EXPECT_EQ(result.status, 1);
    // There must be exactly one report: find and rfind meet at the single occurrence.
    EXPECT_NE(result.err.find("Exception occured"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Exception occured"), result.err.rfind("Exception occured")) << result.err;
    EXPECT_EQ(result.out.find("File written"), std::string::npos) << result.out;
    // The output that got its header before the disk was full holds no frame: it goes.
    EXPECT_TRUE(sizes.empty()) << sizes.size() << " outputs left";
}

TEST_F(MonofanTest, AConsoleThatWentAwayNeitherStopsNorCorruptsTheSplit)
{
    constexpr unsigned int frames = 300000;
    std::string const input = write("take.wav", zet::test::CountingWav(3, frames));
    struct Case
    {
        char const* name;
        std::function<void()> console;
        bool failingWrite;
    };
    // The read end is closed, so every write to standard output fails with a broken pipe. The
    // split must still finish with status 0.
    auto const outputNobodyReads = [] {
        int unread[2];
        if (pipe(unread) == 0)
        {
            close(unread[0]);
            dup2(unread[1], STDOUT_FILENO);
            close(unread[1]);
        }
    };
    for (auto const& c : std::vector<Case>{
             {"output into a pipe nobody reads", outputNobodyReads, false},
             {"output closed", [] { close(STDOUT_FILENO); }, false},
             // The message must not land in a file that took the number of standard error.
             {"output and error closed, failing split",
              [] {
                  close(STDOUT_FILENO);
                  close(STDERR_FILENO);
              },
              true},
         })
    {
        SCOPED_TRACE(c.name);
        auto const result = run({"-i", input}, [&] {
            c.console();
            if (c.failingWrite)
            {
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                // The limit leaves room for 200,000 frames of each output out of 300,000, so the
                // split must fail while standard output and standard error are closed.
                limit.rlim_cur = 104 + 200000 * 2; // room for the first block of each output, not the whole
                setrlimit(RLIMIT_FSIZE, &limit);
            }
        });
        EXPECT_EQ(result.status, c.failingWrite ? 1 : 0);
        for (unsigned int channel = 0; channel < 3; ++channel)
        {
            std::string const path = directory / ("take_" + std::to_string(channel + 1) + ".wav");
            if (c.failingWrite)
            {
                // An output that took descriptor 1 or 2 must not contain any text the program
                // printed.
                std::string const content = zet::test::ReadWholeFile(path);
                EXPECT_EQ(content.find("Error writing"), std::string::npos) << path;
                EXPECT_EQ(content.find("Splitting"), std::string::npos) << path;
            }
            else
                EXPECT_EQ(countingFramesIn(path, channel), frames) << path;
            // The outputs are removed so that the next case moves nothing to the trash.
            std::filesystem::remove(path);
        }
    }
}

TEST_F(MonofanTest, AnInputThatIsOneOfItsOutputsIsRefusedUntouched)
{
    struct Case
    {
        char const* name;
        std::function<void()> make; // makes take.wav and the links
        std::string sameOutput;
    };
    auto const bytes = zet::test::CountingWav(2, 1000);
    std::string const input = directory / "take.wav";
    for (auto const& c : std::vector<Case>{
             {"input linked to an output",
              [&] {
                  write("take_1.wav", bytes);
                  // A relative link: take.wav points to take_1.wav in the same folder, so the
                  // input is one of its own outputs.
                  std::filesystem::create_symlink("take_1.wav", input);
              },
              "take_1.wav"},
             {"output linked to the input",
              [&] {
                  write("take.wav", bytes);
                  // The first output's name is a link to the input.
                  std::filesystem::create_symlink(input, directory / "take_1.wav");
              },
              "take_1.wav"},
             {"output that is a hard link of the input",
              [&] {
                  write("take.wav", bytes);
                  // A hard link shares the input's file, so no comparison of names would tell them
                  // apart.
                  std::filesystem::create_hard_link(input, directory / "take_2.wav");
              },
              "take_2.wav"},
         })
    {
        SCOPED_TRACE(c.name);
        c.make();
        auto const before = filesInDirectory();
        auto const result = run({"-i", input});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find("Cant write " + quoted(directory / c.sameOutput) + " file: it is the input " +
                                  quoted(input) + " itself.\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.out.find("File written"), std::string::npos);
        // The listing, the input's bytes and the missing trash all show that nothing was written,
        // moved or replaced.
        EXPECT_EQ(filesInDirectory(), before);
        EXPECT_EQ(zet::test::ReadAllBytes(input), bytes);
        EXPECT_FALSE(std::filesystem::exists(trashFiles()));
        // Every file of the case is removed, so the next case's links and files can be created
        // under the same names.
        for (auto const& name : before)
            std::filesystem::remove(directory / name);
    }
}

TEST_F(MonofanTest, TwoRunsAtOnceNeverShareAnOutput)
{
    // Many outputs widen the moment in which both runs create the same names.
    constexpr unsigned int channels = 128;
    constexpr unsigned int frames = 50;
    constexpr int rounds = 20;
    std::string const input = write("take.wav", zet::test::CountingWav(channels, frames));
    // stoul reads the digits after the underscore and stops at the first non-digit. Both
    // "take_12.wav" and "take_12.2.wav" give 12, which is channel 11.
    auto const channelOf = [](std::string const& name) {
        // "take_12.wav", or "take_12.2.wav" in the trash
        return static_cast<unsigned int>(std::stoul(name.substr(name.find('_') + 1)) - 1);
    };
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        ProgramResult results[2];
        // Both threads wait at the latch and start their runs together, so the two children race
        // to create the same 128 outputs.
        std::latch start(2);
        std::thread runs[2];
        for (int i = 0; i < 2; ++i)
            runs[i] = std::thread([&, i] {
                start.arrive_and_wait();
                // Each thread writes only its own slot of results. The joins below make those
                // writes visible before they are read.
                results[i] = run({"-i", input});
            });
        for (auto& thread : runs)
            thread.join();

        for (auto const& result : results)
        {
            if (result.status == 0)
                EXPECT_EQ(result.err, "");
            else
            {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            }
        }
        // A run that lost the race may have stopped after creating some outputs with
        // their headers only; every file holds exactly what its header says.
        bool const bothSplit = results[0].status == 0 && results[1].status == 0;
        for (auto const& name : filesInDirectory())
        {
            if (name == "take.wav")
                continue;
            long long const written = countingFramesIn(directory / name, channelOf(name));
            // An output either holds all 50 frames, or, when a run failed, holds only its header
            // with 0 frames.
            EXPECT_TRUE(written == frames || (written == 0 && !bothSplit)) << name << ": " << written;
            std::filesystem::remove(directory / name);
        }
        // The trash can hold outputs of the other run, whole or with headers only.
        if (std::filesystem::exists(trashFiles()))
            for (auto const& entry : std::filesystem::directory_iterator(trashFiles()))
            {
                std::string const name = entry.path().filename();
                long long const written = countingFramesIn(entry.path(), channelOf(name));
                EXPECT_TRUE(written == frames || written == 0) << name << ": " << written;
            }
        // The data home is emptied between rounds, so each round's trash holds only that round's
        // files.
        std::filesystem::remove_all(directory / "data-home");
        // The loop stops at the first failing round, so twenty rounds do not repeat the same
        // failure.
        if (HasFailure())
            break;
    }
}

TEST_F(MonofanTest, AnUnwritableFolderFailsWithOneMessage)
{
    // Root could write into the folder despite its permissions, so the run must take an ordinary
    // user's rights first.
    if (std::string const whyNot = runAsOrdinaryUser(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    std::string const folder = directory / "readonly";
    std::filesystem::create_directory(folder);
    std::string const input = folder + "/take.wav";
    zet::test::WriteAllBytes(input, zet::test::CountingWav(2, 100));
    // Write permission is removed for everyone. The folder can still be read and searched, so the
    // input is found.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                             std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);

    auto const result = run({"-i", input});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
    // The one message names the first output and the system's reason for refusing it.
    EXPECT_NE(result.err.find("Couldnt open file " + quoted(folder + "/take_1.wav") + ": Permission denied\n"),
              std::string::npos)
        << result.err;
    // The folder holds only the input.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    // Write permission is restored so that the temporary folder can be removed afterwards.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

/** iXML as a field recorder writes it, with one track line per name. */
std::string recorderIXml(std::vector<std::string> const& names)
{
    std::string tracks;
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // Each track's channel and interleave index is its position from 1. An output's iXML is
        // expected to equal this document built for its channel's name alone, with index 1.
        std::string const index = std::to_string(i + 1);
        tracks += "    <TRACK>\n      <CHANNEL_INDEX>" + index + "</CHANNEL_INDEX>\n      <INTERLEAVE_INDEX>" + index +
                  "</INTERLEAVE_INDEX>\n      <NAME>" + names[i] + "</NAME>\n      <FUNCTION></FUNCTION>\n    </TRACK>\n";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n  <IXML_VERSION>1.61</IXML_VERSION>\n"
           "  <PROJECT>Night Shoot</PROJECT>\n  <SCENE>12A</SCENE>\n  <TAKE>3</TAKE>\n"
           "  <SPEED>\n    <MASTER_SPEED>24000/1001</MASTER_SPEED>\n    <TIMECODE_FLAG>NDF</TIMECODE_FLAG>\n"
           "    <FILE_SAMPLE_RATE>48000</FILE_SAMPLE_RATE>\n  </SPEED>\n"
           "  <TRACK_LIST>\n    <TRACK_COUNT>" +
           std::to_string(names.size()) + "</TRACK_COUNT>\n" + tracks + "  </TRACK_LIST>\n</BWFXML>\n";
}

TEST_F(MonofanTest, FieldRecordingKeepsItsTimeReferenceAndTrackNamesInEveryOutput)
{
    std::vector<std::string> const names = {"Boom", "Lav 1", "Lav 2", "Lav 3", "Plant", "Wild L", "Wild R", "Mix"};
    unsigned int const channels = 8;
    unsigned int const frames = 70000; // two blocks
    std::string const history = "A=PCM,F=48000,W=24,M=multitrack,T=recorder\r\n";
    zet::test::ByteBuilder bext;
    // The bext size counts the 602 bytes of fixed fields plus the coding history.
    bext.Text("bext").Le32(static_cast<std::uint32_t>(602 + history.size()));
    bext.Text("sSCENE=12A").Zeros(246).Text("Field Recorder").Zeros(18).Text("USFRC0123456789").Zeros(17);
    bext.Text("2024-10-31").Text("21:30:00");
    // Time reference of more than 32 bits, version 2, a UMID and loudness values.
    bext.Le32(2073600000).Le32(1).Le16(2);
    for (unsigned int i = 0; i < 64; ++i)
        bext.Raw({static_cast<unsigned char>(i + 1)});
    bext.Le16(0xF704).Le16(0xFF9C).Le16(0xFFCE).Le16(120).Le16(0xF8F8).Zeros(180).Text(history);
    // Recorders often leave zeros after the document; here enough for an odd size and a pad byte.
    std::string const padding(recorderIXml(names).size() % 2 == 0 ? 1 : 2, '\0');
    std::string const ixml = recorderIXml(names) + padding;
    zet::test::ByteBuilder ixmlChunk;
    // The extra zero after the chunk is its pad byte, which its size field does not count.
    ixmlChunk.Text("iXML").Le32(static_cast<std::uint32_t>(ixml.size())).Text(ixml).Zeros(1);
    auto const sample = [](unsigned int frame, unsigned int channel) -> std::int64_t {
        return static_cast<std::int64_t>((frame * 7919u + channel * 104729u) * 2654435761u);
    };
    auto const plain = zet::test::PcmWav(channels, 48000, 24, frames, sample);
    // The recorder's layout: bext first, iXML between "fmt " and "data".
    zet::test::ByteBuilder body;
    body.Text("WAVE").Raw(bext.Bytes());
    // Bytes 12 to 36 of the plain file are its fmt chunk and the rest its data chunk, so iXML
    // lands between them.
    body.Raw(std::vector<unsigned char>(plain.begin() + 12, plain.begin() + 36)).Raw(ixmlChunk.Bytes());
    body.Raw(std::vector<unsigned char>(plain.begin() + 36, plain.end()));
    zet::test::ByteBuilder file;
    file.Text("RIFF").Le32(static_cast<std::uint32_t>(body.Size())).Raw(body.Bytes());
    std::string const input = write("take.wav", file.Bytes());

    auto const result = run({"-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, splitOutput(input, channels, {0, 90, 100}));

    WavFileReader source(File(input.c_str()));
    AudioBuffer all(channels, frames);
    ASSERT_TRUE(source.ReadSamples(all, 0, frames, 0));
    // The 602 bytes after the chunk's 8-byte header must reach every output unchanged.
    std::string const fixedFields(bext.Bytes().begin() + 8, bext.Bytes().begin() + 8 + 602);
    for (unsigned int channel = 0; channel < channels; ++channel)
    {
        std::string const number = std::to_string(channel + 1);
        SCOPED_TRACE("channel " + number);
        std::string const output = directory / ("take_" + number + ".wav");
        WavFileReader reader(File(output.c_str()));
        ASSERT_EQ(reader.GetNumChannels(), 1u);
        ASSERT_EQ(reader.GetLengthInSamples(), frames);
        EXPECT_EQ(reader.GetBitsPerSample(), 24);
        EXPECT_EQ(reader.GetBWAVMetadata().GetValue("bwav time reference"), "6368567296");
        // One coding history line per output is added after the recorder's, naming the channel
        // from 1.
        EXPECT_EQ(reader.GetBWAVMetadata().GetValue("bwav coding history").ToStdString(),
                  history + "A=PCM,F=48000,W=24,M=mono,T=monofan split, channel " + number + "\r\n");
        EXPECT_EQ(reader.GetBextBody().ToStdString().substr(0, 602), fixedFields);
        // Each output's iXML lists only its own track, with the recorder's trailing zeros kept.
        EXPECT_EQ(reader.GetIXmlText().ToStdString(), recorderIXml({names[channel]}) + padding);

        std::string const stored = zet::test::ReadWholeFile(output);
        std::size_t const dataHeader = stored.find("data");
        ASSERT_NE(dataHeader, std::string::npos);
        EXPECT_LT(stored.find("iXML"), dataHeader);
        // The data chunk ends the file: 70000 frames × 3 bytes = 210,000 bytes, which is even, so
        // no pad byte follows.
        EXPECT_EQ(stored.size(), dataHeader + 8 + frames * 3);
        AudioBuffer mono(1, frames);
        ASSERT_TRUE(reader.ReadSamples(mono, 0, frames, 0));
        // The mono samples must equal the input's channel as the same reader decodes it.
        EXPECT_TRUE(std::equal(mono.GetReadPointer(0), mono.GetReadPointer(0) + frames, all.GetReadPointer(channel)));
    }
}
TEST_F(MonofanTest, SeveralInputsAreSplitInOrderAndAFailureLetsTheOthersRun)
{
    std::string const first = write("first.wav", zet::test::CountingWav(2, 100));
    std::string const broken = write("broken.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    std::string const last = write("last.wav", zet::test::CountingWav(3, 50));
    // The broken input prints no split line, so standard output is the first input's lines
    // followed by the last input's.
    std::string const splitFirst = splitLines(first, 2, {0, 100});
    std::string const splitLast = splitLines(last, 3, {0, 100});
    struct Case
    {
        char const* name;
        std::vector<std::string> arguments;
        int status;
    };
    // Inputs may each follow their own -i or all follow one. Both forms split the good inputs and
    // report the broken one.
    for (auto const& c : std::vector<Case>{
             {"one -i each", {"-i", first, "-i", broken, "-i", last}, 1},
             {"one -i for all", {"-i", first, broken, last}, 1},
             {"all good", {"-i", first, last}, 0},
         })
    {
        SCOPED_TRACE(c.name);
        auto const result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, banner() + splitFirst + splitLast);
        if (c.status == 0)
            EXPECT_EQ(result.err, "");
        else
        {
            // The broken input yields exactly one message, and the inputs after it still run.
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find("Cant read " + quoted(broken) + " file.\n"), std::string::npos) << result.err;
        }
        for (unsigned int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(countingFramesIn(outputPath(first, channel + 1), channel), 100);
        for (unsigned int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(countingFramesIn(outputPath(last, channel + 1), channel), 50);
        // Only the outputs, whose names contain an underscore, are removed. The inputs stay for
        // the next case.
        for (auto const& name : filesInDirectory())
            if (name.find('_') != std::string::npos)
                std::filesystem::remove(directory / name);
    }
    // No case moved anything to the trash, since each case starts without outputs.
    EXPECT_FALSE(std::filesystem::exists(trashFiles()));
}

TEST_F(MonofanTest, AnInputWhoseOutputsAnEarlierInputWroteIsRefused)
{
    std::filesystem::create_directories(directory / "x");
    std::filesystem::create_directories(directory / "y");
    std::filesystem::create_directories(directory / "out");
    std::string const take = write("x/take.wav", zet::test::CountingWav(2, 100));
    std::string const upperCase = write("x/take.WAV", zet::test::CountingWav(2, 60));
    std::string const sameName = write("y/take.wav", zet::test::CountingWav(2, 80));
    std::string const out = directory / "out";
    struct Case
    {
        char const* name;
        std::vector<std::string> arguments;
        std::string second;      // the input after take.wav
        std::string folder;      // empty: beside the inputs
        bool secondRefused;
    };
    for (auto const& c : std::vector<Case>{
             {"the same input twice", {"-i", take, take}, take, "", true},
             {"another spelling of it", {"-i", take, directory / "x/./take.wav"}, directory / "x/./take.wav", "", true},
             {"inputs of one name into one folder", {"-i", take, sameName, "-o", out}, sameName, out, true},
             // A case-sensitive file system holds both names.
             {"names that differ in case", {"-i", take, upperCase}, upperCase, "", false},
         })
    {
        SCOPED_TRACE(c.name);
        auto const result = run(c.arguments);
        // Spelled as the second input was given, so "x/./take.wav" expects the message to name
        // "x/./take_1.wav".
        std::string const secondFirstOutput = outputPath(c.second, 1, c.folder);
        if (c.secondRefused)
        {
            EXPECT_EQ(result.status, 1);
            // The second input prints its split line, then stops before any progress line.
            EXPECT_EQ(result.out, banner() + splitLines(take, 2, {0, 100}, c.folder) + "Splitting : " +
                                      quoted(c.second) + " (2 channels)\n");
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find("Cant write " + quoted(secondFirstOutput) +
                                      " file: an earlier input of this run wrote it.\n"),
                      std::string::npos)
                << result.err;
        }
        else
        {
            // On a case-sensitive file system, take.WAV writes take_1.WAV, a name distinct from
            // the first input's outputs, and splits normally.
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out, banner() + splitLines(take, 2, {0, 100}) + splitLines(c.second, 2, {0, 100}));
            for (unsigned int channel = 0; channel < 2; ++channel)
                EXPECT_EQ(countingFramesIn(outputPath(c.second, channel + 1), channel), 60);
        }
        // The first input's outputs are whole, and nothing went to the trash.
        for (unsigned int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(countingFramesIn(outputPath(take, channel + 1, c.folder), channel), 100);
        // The refusal protects the first input's outputs: none of them was moved to the trash or
        // replaced.
        EXPECT_FALSE(std::filesystem::exists(trashFiles()));
        for (std::string const folder : {"x", "y", "out"})
            for (auto const& entry : std::filesystem::directory_iterator(directory / folder))
                if (entry.path().filename().string().find('_') != std::string::npos)
                    std::filesystem::remove(entry.path());
    }
}

TEST_F(MonofanTest, OutputFolderOnAnotherFileSystemTakesTheOutputs)
{
    std::string const folder = directory / "elsewhere";
    std::filesystem::create_directory(folder);
    // A tmpfs mounted on the output folder puts the outputs on another file system than the input
    // and the home trash.
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    std::string const input = write("take.wav", zet::test::CountingWav(3, 1000));
    std::string const existing = folder + "/take_2.wav";
    zet::test::WriteAllBytes(existing, {'o', 'l', 'd'});
    // The folder is given with a trailing slash here, while outputPath expects it without one.
    auto const result = run({"-i", input, "-o", folder + "/"});
    std::vector<long long> frames;
    for (unsigned int channel = 0; channel < 3; ++channel)
        frames.push_back(countingFramesIn(outputPath(input, channel + 1, folder), channel));
    // Renamed, never copied: the trash of the file system it lies on.
    std::string const trashed =
        zet::test::ReadWholeFile(folder + "/.Trash-" + std::to_string(getuid()) + "/files/take_2.wav");
    // Unmounted after every read from it and before the expectations.
    umount2(folder.c_str(), MNT_DETACH);

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The replaced file is announced before its replacement is created.
    std::string expected = splitLines(input, 3, {0, 100}, folder);
    // The move is announced after the split line and before the first progress line.
    expected.insert(expected.find(progressLine(0)), "Moved to trash : " + quoted(existing) + "\n");
    EXPECT_EQ(result.out, banner() + expected);
    EXPECT_EQ(frames, (std::vector<long long>{1000, 1000, 1000}));
    EXPECT_EQ(trashed, "old");
    // The test folder keeps only the input and the now empty mount point. No trash was made under
    // the data home.
    EXPECT_EQ(filesInDirectory(), (std::vector<std::string>{"elsewhere", "take.wav"}));
}

// Container volumes are bind mounts: the same device as the home trash, yet rename
// cannot leave them.
TEST_F(MonofanTest, SplittingAgainIntoABindMountedFolderTrashesIntoThatMount)
{
    std::string const real = directory / "volume";
    std::string const mounted = directory / "mounted";
    std::filesystem::create_directory(real);
    std::filesystem::create_directory(mounted);
    zet::test::WriteAllBytes(real + "/take.wav", zet::test::CountingWav(2, 1000));
    zet::test::WriteAllBytes(real + "/take_1.wav", {'o', 'l', 'd'});
    zet::test::WriteAllBytes(real + "/take_2.wav", {'o', 'l', 'd', 'e', 'r'});
    std::string const input = mounted + "/take.wav";

    auto const result = run({"-i", input}, [&] {
        // The bind mount exists only in the child's private namespace. A refusal ends the child
        // with a status that the test turns into a skip.
        if (!zet::test::BindInPrivateNamespace(real, mounted))
            _exit(zet::test::bindMountRefused);
    });
    if (result.status == zet::test::bindMountRefused)
        GTEST_SKIP() << zet::test::bindMountRefusal;

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::string expected = splitLines(input, 2, {0, 100});
    // Both replaced outputs are announced, in channel order, before the first progress line.
    expected.insert(expected.find(progressLine(0)), "Moved to trash : " + quoted(mounted + "/take_1.wav") +
                                                        "\nMoved to trash : " + quoted(mounted + "/take_2.wav") + "\n");
    EXPECT_EQ(result.out, banner() + expected);
    // Per the comment above the test, rename cannot leave the bind mount, so the trash lies at the
    // top of what the mount shows, named after the user id.
    std::string const trash = real + "/.Trash-" + std::to_string(getuid());
    EXPECT_EQ(zet::test::ReadWholeFile(trash + "/files/take_1.wav"), "old");
    EXPECT_EQ(zet::test::ReadWholeFile(trash + "/files/take_2.wav"), "older");
    // Recorded from the top of the mount, as a trash there records its items.
    for (char const* name : {"take_1.wav", "take_2.wav"})
        EXPECT_NE(zet::test::ReadWholeFile(trash + "/info/" + name + ".trashinfo").find("\nPath=" + std::string(name) + "\n"),
                  std::string::npos)
            << name;
    for (unsigned int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(countingFramesIn(outputPath(real + "/take.wav", channel + 1), channel), 1000);
    // The home trash under data-home was never created.
    EXPECT_FALSE(std::filesystem::exists(trashFiles()));
}

TEST_F(MonofanTest, MissingOutputFolderStopsBeforeAnyInput)
{
    std::string const input = write("take.wav", zet::test::CountingWav(2, 100));
    std::string const missing = directory / "missing";
    auto const result = run({"-i", input, "-o", missing});
    EXPECT_EQ(result.status, 1);
    // Only the banner is printed: the check of the folder comes before any input is opened.
    EXPECT_EQ(result.out, banner());
    EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
    EXPECT_NE(result.err.find("Output folder " + quoted(missing) + " does not exist.\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"take.wav"});
}

TEST_F(MonofanTest, ReadOnlyInputFolderSplitsIntoTheOutputFolder)
{
    // Root could write into the card folder despite its permissions, so the run takes an ordinary
    // user's rights.
    if (std::string const whyNot = runAsOrdinaryUser(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    namespace fs = std::filesystem;
    std::string const card = directory / "card";
    fs::create_directory(card);
    std::string const input = card + "/take.wav";
    zet::test::WriteAllBytes(input, zet::test::CountingWav(2, 100));
    // The card folder loses its write permission, so the outputs can go only to the output folder.
    fs::permissions(card, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    std::string const folder = directory / "out";
    fs::create_directory(folder);
    // The output folder is open to everyone, so the ordinary user can write there.
    fs::permissions(folder, fs::perms::all);

    auto const result = run({"-i", input, "-o", folder});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, banner() + splitLines(input, 2, {0, 100}, folder));
    for (unsigned int channel = 0; channel < 2; ++channel)
        EXPECT_EQ(countingFramesIn(outputPath(input, channel + 1, folder), channel), 100);
    // The card still holds only the input.
    EXPECT_EQ(std::distance(fs::directory_iterator(card), {}), 1);
    // Write permission is restored so that the temporary folder can be removed afterwards.
    fs::permissions(card, fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(MonofanTest, EveryOutputMovedToTheTrashIsAnnounced)
{
    std::string const input = write("take.wav", zet::test::CountingWav(3, 100));
    std::string const second = write("take_2.wav", {'o', 'l', 'd'});
    std::string const third = write("take_3.wav", {'o', 'l', 'd', 'e', 'r'});
    auto const result = run({"-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    std::string expected = splitLines(input, 3, {0, 100});
    // take_1.wav did not exist, so only the second and third outputs are announced, in channel
    // order, before progress starts.
    expected.insert(expected.find(progressLine(0)),
                    "Moved to trash : " + quoted(second) + "\nMoved to trash : " + quoted(third) + "\n");
    EXPECT_EQ(result.out, banner() + expected);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(zet::test::ReadWholeFile(trashFiles() + "/take_2.wav"), "old");
    EXPECT_EQ(zet::test::ReadWholeFile(trashFiles() + "/take_3.wav"), "older");
    for (unsigned int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(countingFramesIn(outputPath(input, channel + 1), channel), 100);
}

TEST_F(MonofanTest, AStopSignalEndsTheWholeRun)
{
    std::string const input = write("long.wav", zet::test::CountingWav(4, 8000000));
    std::string const next = write("next.wav", zet::test::CountingWav(2, 100));
    bool signalled = false;
    // The two inputs follow one -i. The signal comes during the long first split.
    auto const result = run({"-i", input, next}, {}, [&](pid_t child) {
        if (!signalled && std::filesystem::exists(directory / "long_1.wav"))
        {
            kill(child, SIGTERM);
            signalled = true;
        }
    });
    // SIGTERM gives 128 + 15 = 143 for the whole run.
    EXPECT_EQ(result.status, 128 + SIGTERM);
    // The second input is never started: no split line for it and no output.
    EXPECT_EQ(result.out.find("Splitting : " + quoted(next)), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(directory / "next_1.wav"));
}
} // namespace
