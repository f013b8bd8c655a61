#include "zet/audiofiles/AudioFilesManager.h"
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

using namespace zet;
using namespace zet::split;

namespace
{
String helpText(MonofanTool const& tool)
{
    std::ostringstream help;
    help << "\"" << tool.GetApplicationName() << "\" splits a multichannel audio file into mono files\n";
    help << "\n";
    help << "supported audio format : " << AudioFilesManager::GetListOfSupportedAudioFormat(", ") << "\n";
    help << "\n";
    help << "example(s) :                       \n";
    help << "./" << tool.GetApplicationName() << " -i \"multichannel.wav\" \n";
    return String(help.str());
}

int printVersion(MonofanTool const& tool)
{
    std::cout << tool.GetApplicationName() << " " << MONOFAN_VERSION << "\n" << ApiInfos::GetVersion(true) << std::endl;
    if (std::cout)
        return 0;
    std::cerr << "Cannot write the version on standard output." << std::endl;
    return 1;
}

/** A stop signal ended the split or join early; the outputs hold the frames written so far. */
[[noreturn]] void reportInterruption(bool join)
{
    int const signalNumber = Interruption::ReceivedSignal();
    std::cerr << (join ? "Join" : "Split") << " interrupted by signal " << signalNumber
              << ": the output files hold the frames written so far." << std::endl;
    std::exit(128 + signalNumber);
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

    if (parser.ContainsOptions("-h") || parser.ContainsOptions("--help") || !parser.ContainsOptions())
    {
        parser.DisplayHelpMessage(std::cout);
        return 1;
    }

    // The other options first: the arguments after them may be inputs again.
    String outputFolder;
    bool const outputFolderGiven = parser.ReadOption("-o", CommandLineParameter(outputFolder));
    String channelList;
    bool const channelsGiven = parser.ReadOption("--channels", CommandLineParameter(channelList));
    tool.LeaveOutSilentChannels(parser.ReadFlag("--skip-silent"));
    tool.NameOutputsAfterTracks(parser.ReadFlag("--track-names"));
    bool const join = parser.ReadFlag("--join");
    StringArray inputPaths;
    parser.ReadOptionValues("-i", inputPaths);
    parser.ReportRemainingOptionsAsUnrecognized(CommandLineParser::ErrorSeverity::Warning);
    if (parser.ErrorDuringParsing(CommandLineParser::ErrorSeverity::Warning))
    {
        parser.DisplayErrorMessages(std::cout, CommandLineParser::ErrorSeverity::Warning);
        return 1;
    }

    // The shell has done all quoting: every name is taken as it is.
    FileArray inputs;
    // Every exception has printed itself when it was made.
    try
    {
        if (outputFolderGiven)
            tool.SetOutputFolder(File::FromCommandLine(outputFolder));
        if (channelsGiven)
            tool.ChooseChannels(ChannelSelection::Parse(channelList));
        for (auto const& inputPath : inputPaths)
            inputs.PushBack(File::FromCommandLine(inputPath));
        // A join tells the tool its inputs itself, once it knows the session.
        if (!join)
            tool.SetInputsOfThisRun(inputs);
    }
    catch (...)
    {
        return 1;
    }

    Interruption::CatchStopSignals();
    Interruption::LetWritesFailAtTheFileSizeLimit();
    // False when the split or join failed; a stop signal ends the run.
    auto const succeeds = [join](auto const& process) {
        bool succeeded = true;
        try
        {
            if (!process())
                reportInterruption(join);
        }
        catch (...)
        {
            succeeded = false;
        }
        // A stop signal that came during a failed split ends the run all the same.
        if (Interruption::ReceivedSignal() != 0)
            reportInterruption(join);
        return succeeded;
    };
    bool anyFailed = false;
    if (join)
        anyFailed = !succeeds([&] { return tool.ProcessJoined(inputs, std::cout); });
    else
        for (File const& input : inputs)
            anyFailed = !succeeds([&] { return tool.Process(input, std::cout); }) || anyFailed;
    return anyFailed ? 1 : 0;
}
