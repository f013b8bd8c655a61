/*
 * Exercises CommandLineParser on an argc/argv pair that it edits in place. At construction it
 * removes launch arguments that begin with "-psn". As each option is read, it removes the option
 * and its values, lowers the count and sets the freed slots to null. Options are registered with a
 * description and a default; an empty default makes an option mandatory, while
 * AddOptionalCommandLineOption registers one that may be left out. Reads are done by ReadOption,
 * ReadOptionValues or ReadFlag. After that, ReportRemainingOptionsAsUnrecognized flags leftovers,
 * and DisplayErrorMessages prints the collected messages at or above a chosen severity. Order
 * matters, because an option read earlier is no longer there to be taken as another option's
 * value.
 */
#include "zet/utils/CommandLineParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using zet::CommandLineParameter;
using zet::CommandLineParser;
using zet::String;
using Severity = zet::CommandLineParser::ErrorSeverity;

namespace
{
// The program path is the first entry of every argument array built here; error lines begin with
// it, and GetApplicationName returns it.
char const* const programPath = "/opt/tools/monofan";

/** A writable argument array like the one main receives: the program path first and a
    null entry after the last argument. */
class Arguments
{
public:
    // All strings are placed in storage before any pointer is taken, so later growth of storage
    // cannot move the buffers that the pointers refer to.
    explicit Arguments(std::vector<std::string> const& arguments) : storage{programPath}
    {
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        for (auto& argument : storage)
            pointers.push_back(argument.data());
        // A trailing null mirrors argv[argc] in main, and FreedSlotsAreNull also checks this slot.
        pointers.push_back(nullptr);
        // The count includes the program path. The parser receives its address and lowers it as it
        // removes arguments.
        count = static_cast<int>(storage.size());
    }
    // Copying is deleted because a copy's pointers would still refer to the original object's
    // strings.
    Arguments(Arguments const&) = delete;
    Arguments& operator=(Arguments const&) = delete;

    char** Array() { return pointers.data(); }

    /** What the parser left, program path included. */
    std::vector<std::string> Remaining() const
    {
        // The parser moves entries within the pointer array, so reading the first count pointers
        // shows exactly the arguments it kept, in its order.
        return std::vector<std::string>(pointers.begin(), pointers.begin() + count);
    }

    /** Every slot from the count to the end of the original array is null. */
    bool FreedSlotsAreNull() const
    {
        // The pointer array keeps its original length, count plus one, so every slot the parser
        // gave up, along with the final null, is checked.
        for (auto slot = pointers.begin() + count; slot != pointers.end(); ++slot)
        {
            if (*slot != nullptr)
                return false;
        }
        return true;
    }

    int count;

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// Prepends the program path so that an expected list compares directly with Remaining.
std::vector<std::string> withProgram(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), programPath);
    return arguments;
}

// Every displayed message has this shape, including messages reported at Warning severity.
std::string errorLine(std::string const& message)
{
    return std::string(programPath) + " : Error : " + message + "\n";
}

// Both options have empty defaults, so reading either one when it is absent is an error.
// Registering "-h" also keeps it from being reported as unrecognized.
void registerSplitOptions(CommandLineParser& parser)
{
    parser.AddCommandLineOption("-h", "Display help message", "");
    parser.AddCommandLineOption("-i", "input file", "");
}
} // namespace

struct LaunchArgumentCase
{
    char const* name;
    std::vector<std::string> arguments;
    std::vector<std::string> remaining;
};

class LaunchArgumentTest : public testing::TestWithParam<LaunchArgumentCase>
{
};

TEST_P(LaunchArgumentTest, IsRemovedAtConstruction)
{
    auto const& test = GetParam();
    Arguments arguments(test.arguments);
    // No option is read here, so any change to the array comes from the constructor alone.
    CommandLineParser parser(&arguments.count, arguments.Array());

    EXPECT_EQ(arguments.Remaining(), withProgram(test.remaining));
    EXPECT_TRUE(arguments.FreedSlotsAreNull());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLineParser, LaunchArgumentTest,
    testing::Values(LaunchArgumentCase{"First", {"-psn_0_1234", "-i", "a.wav"}, {"-i", "a.wav"}},
                    LaunchArgumentCase{"Last", {"-i", "a.wav", "-psn"}, {"-i", "a.wav"}},
                    LaunchArgumentCase{"TooShortToMatch", {"-ps", "x"}, {"-ps", "x"}},
                    LaunchArgumentCase{"NotAtTheStart", {"a-psn", "x-psn_1"}, {"a-psn", "x-psn_1"}},
                    // The argument moved into the examined position is not examined again.
                    LaunchArgumentCase{"Consecutive", {"-psn_1", "-psn_2", "x"}, {"-psn_2", "x"}}),
    [](auto const& info) { return std::string(info.param.name); });

// read is the expected return of ReadOption, input is the expected value it stores, and errors is
// the exact text displayed at Warning severity or above.
struct SplitCommandCase
{
    char const* name;
    std::vector<std::string> arguments;
    bool read;
    std::string input;
    std::vector<std::string> remaining;
    std::string errors;
};

class SplitCommandTest : public testing::TestWithParam<SplitCommandCase>
{
};

// The sequence a tool runs: read its option, report the rest, show the errors.
TEST_P(SplitCommandTest, ReadsInputAndReportsTheRest)
{
    auto const& test = GetParam();
    Arguments arguments(test.arguments);
    CommandLineParser parser(&arguments.count, arguments.Array());
    registerSplitOptions(parser);

    // The sentinel shows whether ReadOption wrote anything; it survives when the option is missing
    // or has no value.
    String input("unchanged");
    // ReadOption returns true only when the value came from the command line. It takes the
    // argument right after "-i" even if that argument begins with '-', as the "-i -x" and "-i -i"
    // cases show.
    EXPECT_EQ(parser.ReadOption("-i", CommandLineParameter(input)), test.read);
    // Leftovers are reported only after the read, so "-i" and its value are already gone. Any
    // remaining argument that starts with '-' and is not registered, including a lone "-", is
    // reported. A second "-i" is reported as given more than once rather than as unrecognized.
    parser.ReportRemainingOptionsAsUnrecognized(Severity::Warning);

    EXPECT_EQ(input, test.input.c_str());
    EXPECT_EQ(arguments.Remaining(), withProgram(test.remaining));
    EXPECT_TRUE(arguments.FreedSlotsAreNull());
    // An error is recorded exactly when the displayed text is non-empty, which ties the two checks
    // together.
    EXPECT_EQ(parser.ErrorDuringParsing(Severity::Warning), !test.errors.empty());
    std::ostringstream out;
    parser.DisplayErrorMessages(out, Severity::Warning);
    EXPECT_EQ(out.str(), test.errors);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLineParser, SplitCommandTest,
    testing::Values(
        SplitCommandCase{"ValueReadAndRemoved", {"-i", "a.wav"}, true, "a.wav", {}, ""},
        SplitCommandCase{"ValueBeginningWithDash", {"-i", "-x"}, true, "-x", {}, ""},
        SplitCommandCase{"EmptyValue", {"-i", ""}, true, "", {}, ""},
        SplitCommandCase{"AfterLaunchArgument", {"-psn_0_42", "-i", "a.wav"}, true, "a.wav", {}, ""},
        SplitCommandCase{"PlainArgumentsKept", {"x", "-i", "a.wav", "y"}, true, "a.wav", {"x", "y"}, ""},
        SplitCommandCase{"SecondOccurrenceIsAnError",
                         {"-i", "a.wav", "-i", "b.wav"},
                         true,
                         "a.wav",
                         {"-i", "b.wav"},
                         errorLine("option `-i` is given more than once")},
        SplitCommandCase{"OptionAsItsOwnValue", {"-i", "-i"}, true, "-i", {}, ""},
        SplitCommandCase{"LoneUnknownOption",
                         {"-x"},
                         false,
                         "unchanged",
                         {"-x"},
                         errorLine("option `-i` is mandatory") + errorLine("unrecognized option -x")},
        SplitCommandCase{"OptionLastWithoutValue",
                         {"a.wav", "-i"},
                         false,
                         "unchanged",
                         {"a.wav", "-i"},
                         errorLine("missing `-i` argument")},
        SplitCommandCase{"NoOptionAtAll", {"a.wav"}, false, "unchanged", {"a.wav"},
                         errorLine("option `-i` is mandatory")},
        SplitCommandCase{"RegisteredOptionNotReported", {"-z", "-i", "a.wav", "-h"}, true, "a.wav", {"-z", "-h"},
                         errorLine("unrecognized option -z")},
        SplitCommandCase{"LoneDash", {"-i", "a.wav", "-"}, true, "a.wav", {"-"}, errorLine("unrecognized option -")}),
    [](auto const& info) { return std::string(info.param.name); });

// read is the expected return of ReadOptionValues, values is what it collects in order, and
// remaining and errors are as in the split cases.
struct OptionValuesCase
{
    char const* name;
    std::vector<std::string> arguments;
    bool read;
    std::vector<std::string> values;
    std::vector<std::string> remaining;
    std::string errors;
};

class OptionValuesTest : public testing::TestWithParam<OptionValuesCase>
{
};

TEST_P(OptionValuesTest, ReadsEveryValueInOrder)
{
    auto const& test = GetParam();
    Arguments arguments(test.arguments);
    CommandLineParser parser(&arguments.count, arguments.Array());
    registerSplitOptions(parser);
    // "-o" is optional, so leaving it out causes no error.
    parser.AddOptionalCommandLineOption("-o", "output folder");

    String folder("unchanged");
    // Reading "-o" first removes it and its value, so in "-i a.wav -o out b.wav" the argument
    // b.wav then follows a.wav and becomes a value of "-i".
    parser.ReadOption("-o", CommandLineParameter(folder));
    zet::StringArray values;
    // The argument right after each "-i" is always a value, even "-a.wav"; further arguments are
    // values until one begins with '-'. A later "-i" starts a new group of values. A trailing "-i"
    // with nothing after it is left in place with a "missing" error, yet the call still returns
    // true because a.wav was read.
    EXPECT_EQ(parser.ReadOptionValues("-i", values), test.read);
    parser.ReportRemainingOptionsAsUnrecognized(Severity::Warning);

    std::vector<std::string> read;
    // zet::StringArray values are converted to std::string so the whole list compares in one
    // expectation.
    for (auto const& value : values)
        read.push_back(value.ToStdString());
    EXPECT_EQ(read, test.values);
    EXPECT_EQ(arguments.Remaining(), withProgram(test.remaining));
    EXPECT_TRUE(arguments.FreedSlotsAreNull());
    std::ostringstream out;
    parser.DisplayErrorMessages(out, Severity::Warning);
    EXPECT_EQ(out.str(), test.errors);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLineParser, OptionValuesTest,
    testing::Values(
        OptionValuesCase{"One", {"-i", "a.wav"}, true, {"a.wav"}, {}, ""},
        OptionValuesCase{"FollowingArguments", {"-i", "a.wav", "b.wav", "c.wav"}, true, {"a.wav", "b.wav", "c.wav"}, {}, ""},
        OptionValuesCase{"Repeated", {"-i", "a.wav", "-i", "b.wav", "c.wav"}, true, {"a.wav", "b.wav", "c.wav"}, {}, ""},
        // The other option is read first, so the arguments after it are values again.
        OptionValuesCase{"AroundAnotherOption", {"-i", "a.wav", "-o", "out", "b.wav"}, true, {"a.wav", "b.wav"}, {}, ""},
        OptionValuesCase{"ArgumentsBeforeTheOptionKept", {"x", "-i", "a.wav"}, true, {"a.wav"}, {"x"}, ""},
        OptionValuesCase{"ValueBeginningWithDash", {"-i", "-a.wav", "b.wav"}, true, {"-a.wav", "b.wav"}, {}, ""},
        // An unknown option ends the values; what follows it is left over.
        OptionValuesCase{"UnknownOptionEndsTheValues",
                         {"-i", "a.wav", "-x", "b.wav"},
                         true,
                         {"a.wav"},
                         {"-x", "b.wav"},
                         errorLine("unrecognized option -x")},
        OptionValuesCase{"OtherOptionTwice",
                         {"-o", "x", "-i", "a.wav", "-o", "y"},
                         true,
                         {"a.wav"},
                         {"-o", "y"},
                         errorLine("option `-o` is given more than once")},
        OptionValuesCase{"LastWithoutValue", {"-i", "a.wav", "-i"}, true, {"a.wav"}, {"-i"}, errorLine("missing `-i` argument")},
        OptionValuesCase{"Absent", {"a.wav"}, false, {}, {"a.wav"}, errorLine("option `-i` is mandatory")}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(CommandLineParserTest, OptionalOptionMayBeLeftOut)
{
    Arguments arguments({"-i", "a.wav"});
    CommandLineParser parser(&arguments.count, arguments.Array());
    parser.AddOptionalCommandLineOption("-o", "output folder");

    String folder("unchanged");
    // The optional option is absent and has no default, so the call returns false, leaves folder
    // untouched and records nothing.
    EXPECT_FALSE(parser.ReadOption("-o", CommandLineParameter(folder)));
    EXPECT_EQ(folder, "unchanged");
    EXPECT_FALSE(parser.ErrorDuringParsing(Severity::Warning));

    // Registered again with an empty default, it is mandatory as any other.
    parser.AddCommandLineOption("-o", "output folder", "");
    EXPECT_FALSE(parser.ReadOption("-o", CommandLineParameter(folder)));
    EXPECT_TRUE(parser.ErrorDuringParsing(Severity::Error));
}

TEST(CommandLineParserTest, FlagIsReadWhereverItStandsAndTakesNoValue)
{
    Arguments arguments({"-i", "a.wav", "--skip-silent", "b.wav", "--skip-silent"});
    CommandLineParser parser(&arguments.count, arguments.Array());
    registerSplitOptions(parser);
    parser.AddCommandLineOption("--skip-silent", "leave out silent channels", "");
    parser.AddCommandLineOption("--track-names", "name after tracks", "");

    // ReadFlag removes every occurrence of the flag, here both, and takes no value after it.
    EXPECT_TRUE(parser.ReadFlag("--skip-silent"));
    // A registered flag that is absent returns false without a mandatory error, as the check at
    // the end of the test confirms.
    EXPECT_FALSE(parser.ReadFlag("--track-names"));
    // Once the flag is gone, the input after it is a value of -i again.
    zet::StringArray values;
    EXPECT_TRUE(parser.ReadOptionValues("-i", values));
    ASSERT_EQ(values.Size(), 2u);
    EXPECT_EQ(values[1], "b.wav");
    EXPECT_EQ(arguments.Remaining(), withProgram({}));
    EXPECT_TRUE(arguments.FreedSlotsAreNull());
    parser.ReportRemainingOptionsAsUnrecognized(Severity::Warning);
    EXPECT_FALSE(parser.ErrorDuringParsing(Severity::Warning));
}

TEST(CommandLineParserTest, RefusedValueIsReportedAndStays)
{
    // "3.5" is not a valid int, so the option and its value must stay in the array.
    Arguments arguments({"-n", "3.5", "x"});
    CommandLineParser parser(&arguments.count, arguments.Array());
    parser.AddCommandLineOption("-n", "count", "4");

    int count = 7;
    // A refused command-line value makes ReadOption return false and record "invalid", and the
    // default "4" is not applied in its place.
    EXPECT_FALSE(parser.ReadOption("-n", CommandLineParameter(count)));

    EXPECT_EQ(count, 7) << "no default after a refused value";
    EXPECT_EQ(arguments.Remaining(), withProgram({"-n", "3.5", "x"}));
    EXPECT_TRUE(parser.ErrorDuringParsing(Severity::Error));
    std::ostringstream out;
    parser.DisplayErrorMessages(out, Severity::Error);
    EXPECT_EQ(out.str(), errorLine("invalid `-n` argument"));
}

TEST(CommandLineParserTest, AbsentOptionTakesItsDefault)
{
    Arguments arguments({"-i", "a.wav"});
    CommandLineParser parser(&arguments.count, arguments.Array());
    parser.AddCommandLineOption("-g", "gain", "0.5");

    float gain = 0.0f;
    // With "-g" absent, the registered default "0.5" is parsed into gain, yet the call returns
    // false because the command line supplied nothing.
    EXPECT_FALSE(parser.ReadOption("-g", CommandLineParameter(gain))) << "the value did not come from the command line";
    EXPECT_EQ(gain, 0.5f);
    EXPECT_FALSE(parser.ErrorDuringParsing(Severity::Warning));
    EXPECT_EQ(arguments.Remaining(), withProgram({"-i", "a.wav"}));

    EXPECT_EQ(parser.GetDefaultValueFor("-g"), "0.5");
    // An unknown name yields an empty default, and HasDefaultValueFor tells this apart from a
    // registered empty default.
    EXPECT_EQ(parser.GetDefaultValueFor("-never"), "");
    EXPECT_FALSE(parser.HasDefaultValueFor("-never"));
}

TEST(CommandLineParserTest, LaterRegistrationReplacesTheDefault)
{
    Arguments arguments({});
    CommandLineParser parser(&arguments.count, arguments.Array());
    parser.AddCommandLineOption("-g", "gain", "0.5");
    // A second registration replaces the first default with an empty one, so "-g" is mandatory
    // again: gain keeps 0.25 and an error is recorded.
    parser.AddCommandLineOption("-g", "gain", "");

    float gain = 0.25f;
    EXPECT_FALSE(parser.ReadOption("-g", CommandLineParameter(gain)));
    EXPECT_EQ(gain, 0.25f);
    EXPECT_TRUE(parser.ErrorDuringParsing(Severity::Error));
}

TEST(CommandLineParserTest, EveryWordOfANameIsAKnownAlias)
{
    Arguments arguments({"--output", "x", "-o", "-a", "-b", "-q", "plain"});
    CommandLineParser parser(&arguments.count, arguments.Array());
    // Each whitespace-separated word of the name is its own alias. The double space in "-a  -b"
    // still yields just the two aliases "-a" and "-b".
    parser.AddCommandLineOption("-o --output", "output file", "");
    parser.AddCommandLineOption("-a  -b", "two spaces", "");

    // Only "-q" is unknown; "x" and "plain" do not begin with '-' and so are never reported.
    parser.ReportRemainingOptionsAsUnrecognized(Severity::Error);

    std::ostringstream out;
    // A message reported at Error still appears under a Warning filter, because the filter shows
    // that severity and anything more severe.
    parser.DisplayErrorMessages(out, Severity::Warning);
    EXPECT_EQ(out.str(), errorLine("unrecognized option -q"));
}

TEST(CommandLineParserTest, ErrorsAreKeyedByMessageAndFilteredBySeverity)
{
    Arguments arguments({"-z", "-z"});
    CommandLineParser parser(&arguments.count, arguments.Array());
    registerSplitOptions(parser);

    // "-z" appears twice but yields one message, because messages are stored by their text.
    parser.ReportRemainingOptionsAsUnrecognized(Severity::Warning);
    EXPECT_TRUE(parser.ErrorDuringParsing(Severity::Warning));
    EXPECT_FALSE(parser.ErrorDuringParsing(Severity::Error));
    std::ostringstream warnings;
    parser.DisplayErrorMessages(warnings, Severity::Warning);
    EXPECT_EQ(warnings.str(), errorLine("unrecognized option -z")) << "the same message is stored once";
    std::ostringstream errorsOnly;
    parser.DisplayErrorMessages(errorsOnly, Severity::Error);
    EXPECT_EQ(errorsOnly.str(), "");

    // Reported again, the message takes the latest severity.
    parser.ReportRemainingOptionsAsUnrecognized(Severity::Error);
    EXPECT_TRUE(parser.ErrorDuringParsing(Severity::Error));
}

TEST(CommandLineParserTest, HelpListsOptionsInByteOrder)
{
    Arguments arguments({"-h"});
    CommandLineParser parser(&arguments.count, arguments.Array());
    std::ostringstream first;
    first << "\"tool\" does things\n";
    std::ostringstream second;
    second << "\nexample(s) : ./tool -i \"a.wav\" \n";
    // Help messages are printed in the order they were added, back to back, before the option
    // list.
    parser.AddHelpMessage(first);
    parser.AddHelpMessage(second);
    registerSplitOptions(parser);
    parser.AddCommandLineOption("-gain", "gain", "0.5");
    parser.AddCommandLineOption("-longer", "seven characters", "");
    parser.AddCommandLineOption("-o --output", "output file", "out.wav");
    // Options are listed in byte order of their names: "-Z" comes before "-gain" because 'Z'
    // (0x5A) sorts below 'g' (0x67). Names are padded to six characters, while longer names such
    // as "-longer" are printed without padding. A non-empty default is appended as "( default =
    // ... )".
    parser.AddCommandLineOption("-Z", "upper case sorts first", "");

    std::ostringstream out;
    parser.DisplayHelpMessage(out);

    EXPECT_EQ(out.str(), "\"tool\" does things\n"
                         "\n"
                         "example(s) : ./tool -i \"a.wav\" \n"
                         "\n"
                         "command line arguments : \n"
                         "     -Z     : upper case sorts first\n"
                         "     -gain  : gain ( default = 0.5 )\n"
                         "     -h     : Display help message\n"
                         "     -i     : input file\n"
                         "     -longer : seven characters\n"
                         "     -o --output : output file ( default = out.wav )\n");
}

struct ContainsOptionsCase
{
    char const* name;
    std::vector<std::string> arguments;
    bool anyOption;
    bool shortHelp;
    bool longHelp;
};

class ContainsOptionsTest : public testing::TestWithParam<ContainsOptionsCase>
{
};

TEST_P(ContainsOptionsTest, LooksAtArgumentsOnly)
{
    auto const& test = GetParam();
    Arguments arguments(test.arguments);
    // The parser is const here, so ContainsOptions only inspects the arguments and never consumes
    // them.
    CommandLineParser const parser(&arguments.count, arguments.Array());

    EXPECT_EQ(parser.ContainsOptions(), test.anyOption);
    EXPECT_EQ(parser.ContainsOptions("-h"), test.shortHelp);
    EXPECT_EQ(parser.ContainsOptions("--help"), test.longHelp);
}

// Any argument after the program path that starts with '-' counts as an option, including a lone
// "-". A named query needs a whole-argument match, so "-hh" does not match "-h".
INSTANTIATE_TEST_SUITE_P(CommandLineParser, ContainsOptionsTest,
                         testing::Values(ContainsOptionsCase{"NoArgument", {}, false, false, false},
                                         ContainsOptionsCase{"PlainArguments", {"a.wav", "b.wav"}, false, false, false},
                                         ContainsOptionsCase{"LoneDash", {"-"}, true, false, false},
                                         ContainsOptionsCase{"ShortHelp", {"a.wav", "-h"}, true, true, false},
                                         ContainsOptionsCase{"LongHelp", {"--help"}, true, false, true},
                                         ContainsOptionsCase{"WholeArgumentOnly", {"-hh"}, true, false, false}),
                         [](auto const& info) { return std::string(info.param.name); });

TEST(CommandLineParserTest, ApplicationNameIsTheFirstEntry)
{
    Arguments arguments({"-i", "a.wav"});
    EXPECT_EQ(CommandLineParser(&arguments.count, arguments.Array()).GetApplicationName(), programPath);

    int noArgument = 0;
    // With a count of zero, or a null count pointer, the application name is empty even though the
    // array still holds the path.
    EXPECT_EQ(CommandLineParser(&noArgument, arguments.Array()).GetApplicationName(), "");
    EXPECT_EQ(CommandLineParser(nullptr, arguments.Array()).GetApplicationName(), "");
}
