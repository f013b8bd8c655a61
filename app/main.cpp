/*
 * Runs the command-line tool in one of three modes: split each input into mono files, join
 * consecutive pieces of one recording (--join), or merge mono inputs into one multichannel file
 * (--merge). main reads every option first, stops with 1 on any parse error or refused option, and
 * turns the paths into Files inside a try block so that a bad path or channel list also ends with
 * 1 before any audio work. Stop signals are caught only after that; the chosen run is wrapped by
 * the succeeds lambda, which exits with 128 plus the signal number when a signal ended it. The
 * exit code is 1 when any run failed.
 */
#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/merge/FileMerge.h"
#include "zet/audiofiles/split/MonofanTool.h"
#include "zet/files/FileArray.h"
#include "zet/text/StringArray.h"
#include "zet/utils/ApiInfos.h"
#include "zet/utils/CommandLineParameter.h"
#include "zet/utils/CommandLineParser.h"
#include "zet/utils/ConsoleLog.h"
#include "zet/utils/ConsoleStyle.h"
#include "zet/utils/Interruption.h"
#include "zet/utils/StandardStreams.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <utility>
#include <vector>

using namespace zet;
using namespace zet::split;

namespace
{
// The text printed by -h, --help or a call with no options, with the application name and the
// supported formats filled in.
String helpText(MonofanTool const& tool)
{
    std::ostringstream help;
    help << "\"" << tool.GetApplicationName() << "\" splits a multichannel audio file into mono files\n";
    help << "and merges mono files into one multichannel file (--merge)\n";
    help << "\n";
    help << "supported audio format : " << AudioFilesManager::GetListOfSupportedAudioFormat(", ") << "\n";
    help << "\n";
    help << "example(s) :                       \n";
    help << "./" << tool.GetApplicationName() << " -i \"multichannel.wav\" \n";
    help << "./" << tool.GetApplicationName() << " --merge \"take.wav\" -i \"take_1.wav\" \"take_2.wav\" \n";
    return String(help.str());
}

// Writes the tool name with MONOFAN_VERSION and the library version, then returns 1 if standard
// output could not be written, so a caller sees the failure.
int printVersion(MonofanTool const& tool)
{
    std::cout << tool.GetApplicationName() << " " << MONOFAN_VERSION << "\n" << ApiInfos::GetVersion(true) << std::endl;
    if (std::cout)
        return 0;
    std::cerr << "Cannot write the version on standard output." << std::endl;
    return 1;
}

/** The kind of run, as its interruption is told. */
enum class Run
{
    split,
    join,
    merge
};

/** A stop signal ended the run early; the outputs hold the frames written so far. */
[[noreturn]] void reportInterruption(Run run)
{
    // The exit code follows the shell convention for a death by signal: signal 2 gives 130.
    int const signalNumber = Interruption::ReceivedSignal();
    std::cerr << (run == Run::merge ? "Merge" : run == Run::join ? "Join" : "Split") << " interrupted by signal "
              << signalNumber
              << (run == Run::merge ? ": the output file holds" : ": the output files hold")
              << " the frames written so far." << std::endl;
    std::exit(128 + signalNumber);
}

/** Refuses, through parser, each option given that a merge has no use for. */
void refuseOptionsBesideMerge(CommandLineParser& parser, std::vector<std::pair<char const*, bool>> const& given)
{
    // Every given option is reported, not just the first, so one run shows all conflicts; the
    // errors are shown by the parse-error check in main.
    for (auto const& [option, isGiven] : given)
        if (isGiven)
            parser.ReportError(String("option `") + option + "` does not apply to `--merge`");
}
} // namespace

int main(int argc, char** argv)
{
    StandardStreams::Protect();
    ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError);

    MonofanTool tool;
    CommandLineParser parser(&argc, argv);
    // For scripts and packaging tools: the version lines and nothing else.
    if (parser.ContainsOptions("--version"))
        return printVersion(tool);

    ConsoleStyle const style = ConsoleStyle::ForStandardOutput();
    tool.PrintSoftwareCopyright(std::cout, style);
    tool.SetProgressStyle(style);
    std::ostringstream help;
    help << helpText(tool);
    parser.AddHelpMessage(help);
    parser.AddCommandLineOption("--version", "Display version", "");
    parser.AddCommandLineOption("-h", "Display help message", "");
    parser.AddCommandLineOption("-i", "input file", "");
    parser.AddOptionalCommandLineOption("-o", "output folder");
    parser.AddOptionalCommandLineOption("--channels", "only these channels, numbered from 1 (2,4-5)");
    parser.AddCommandLineOption("--join", "the inputs are consecutive pieces of one recording: join them", "");
    parser.AddCommandLineOption("--skip-silent", "leave out channels whose every sample is zero", "");
    parser.AddCommandLineOption("--track-names", "name the outputs after the iXML track names", "");
    parser.AddOptionalCommandLineOption("--merge", "merge the mono inputs into this file, channel k from input k");

    // A call with no options does nothing but show help, hence exit code 1.
    if (parser.ContainsOptions("-h") || parser.ContainsOptions("--help") || !parser.ContainsOptions())
    {
        parser.DisplayHelpMessage(std::cout);
        return 1;
    }

    // The other options first: the arguments after them may be inputs again.
    String outputFolder;
    // ReadOption returns whether the option was present and stores its value in the string; these
    // results decide later steps.
    bool const outputFolderGiven = parser.ReadOption("-o", CommandLineParameter(outputFolder));
    String channelList;
    bool const channelsGiven = parser.ReadOption("--channels", CommandLineParameter(channelList));
    String mergeOutput;
    // --merge is both the mode switch and the output path.
    bool const merge = parser.ReadOption("--merge", CommandLineParameter(mergeOutput));
    bool const skipSilent = parser.ReadFlag("--skip-silent");
    bool const trackNames = parser.ReadFlag("--track-names");
    // Set for every mode; in a merge they are refused just below anyway.
    tool.LeaveOutSilentChannels(skipSilent);
    tool.NameOutputsAfterTracks(trackNames);
    bool const join = parser.ReadFlag("--join");
    StringArray inputPaths;
    parser.ReadOptionValues("-i", inputPaths);
    // A merge rejects the split-only options as errors instead of ignoring them.
    if (merge)
        refuseOptionsBesideMerge(parser, {{"-o", outputFolderGiven},
                                          {"--channels", channelsGiven},
                                          {"--join", join},
                                          {"--skip-silent", skipSilent},
                                          {"--track-names", trackNames}});
    // Reporting and checking both use Warning severity, so an unrecognized option also ends the
    // run with 1.
    parser.ReportRemainingOptionsAsUnrecognized(CommandLineParser::ErrorSeverity::Warning);
    if (parser.ErrorDuringParsing(CommandLineParser::ErrorSeverity::Warning))
    {
        parser.DisplayErrorMessages(std::cout, CommandLineParser::ErrorSeverity::Warning);
        return 1;
    }

    // The shell has done all quoting: every name is taken as it is.
    FileArray inputs;
    // Filled only when merging; otherwise it stays default and unused.
    File mergedOutput;
    // Every exception has printed itself when it was made.
    try
    {
        // Any throw in this block, such as a malformed channel list, ends main with 1 before
        // signal handling is set up.
        if (merge)
            mergedOutput = File::FromCommandLine(mergeOutput);
        if (outputFolderGiven)
            tool.SetOutputFolder(File::FromCommandLine(outputFolder));
        if (channelsGiven)
            tool.ChooseChannels(ChannelSelection::Parse(channelList));
        for (auto const& inputPath : inputPaths)
            inputs.PushBack(File::FromCommandLine(inputPath));
        // A join tells the tool its inputs itself, once it knows the session.
        if (!join && !merge)
            tool.SetInputsOfThisRun(inputs);
    }
    catch (...)
    {
        return 1;
    }

    // Installed only now, so errors before this point exit normally.
    Interruption::CatchStopSignals();
    Interruption::LetWritesFailAtTheFileSizeLimit();
    // Merge wins over join, though both together were already refused.
    Run const run = merge ? Run::merge : join ? Run::join : Run::split;
    // False when the run failed; a stop signal ends it.
    auto const succeeds = [run](auto const& process) {
        bool succeeded = true;
        try
        {
            if (!process())
                reportInterruption(run);
        }
        catch (...)
        {
            succeeded = false;
        }
        // A stop signal that came during a failed split ends the run all the same.
        if (Interruption::ReceivedSignal() != 0)
            reportInterruption(run);
        return succeeded;
    };
    bool anyFailed = false;
    if (merge)
    {
        merge::FileMerge merging(tool.GetApplicationName());
        merging.SetProgressStyle(style);
        anyFailed = !succeeds([&] { return merging.Process(mergedOutput, inputs, std::cout); });
    }
    else if (join)
        anyFailed = !succeeds([&] { return tool.ProcessJoined(inputs, std::cout); });
    else
        for (File const& input : inputs)
            anyFailed = !succeeds([&] { return tool.Process(input, std::cout); }) || anyFailed;
    return anyFailed ? 1 : 0;
}
