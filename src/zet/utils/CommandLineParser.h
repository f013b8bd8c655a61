#pragma once

#include "zet/text/String.h"
#include "zet/text/StringArray.h"
#include "zet/utils/CommandLineParameter.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

namespace zet
{

/** A small option parser working on the process's own argument array: it removes what
    it consumes, so what is left at the end is what nobody asked for. Problems are
    collected, never raised. The count and the array must outlive the parser. */
class CommandLineParser
{
public:
    enum class ErrorSeverity : std::int32_t
    {
        Warning = 0,
        Error = 1,
    };

    /** Removes the launcher's "-psn…" argument at once. */
    CommandLineParser(int* argc, char** argv);

    void AddHelpMessage(std::ostringstream const& text);

    /** name may hold several aliases separated by single spaces; an empty default makes
        the option mandatory. */
    void AddCommandLineOption(String const& name, String const& description, String const& defaultValue);
    /** An option without a default that may be left out: reading it when absent leaves the
        target as it is and reports nothing. */
    void AddOptionalCommandLineOption(String const& name, String const& description);

    String GetDefaultValueFor(String const& name) const;
    bool HasDefaultValueFor(String const& name) const;

    /** Whether any argument begins with "-". */
    bool ContainsOptions() const;
    bool ContainsOptions(String const& name) const;

    /** The path the program was started with. */
    String GetApplicationName() const;

    /** Reads the value following the first occurrence of name and removes both; true only
        when the value came from the command line. A second occurrence is an error. */
    bool ReadOption(String const& name, CommandLineParameter parameter);

    /** Reads every occurrence of name with its value and the arguments after that value up
        to the next one that begins with "-", removing them all and appending the values to
        values in order ("-i a b -i c" gives a, b, c). True when at least one value came
        from the command line; an absent option is handled as ReadOption handles it. */
    bool ReadOptionValues(String const& name, StringArray& values);

    /** Whether the option name, which takes no value, was given; removes every occurrence. */
    bool ReadFlag(String const& name);

    void ReportRemainingOptionsAsUnrecognized(ErrorSeverity severity);
    /** Records a problem that the caller found among the options, such as two that do
        not go together; it is displayed with the parser's own. */
    void ReportError(String const& message) { reportError(message, ErrorSeverity::Error); }

    bool ErrorDuringParsing(ErrorSeverity minimum) const;
    void DisplayErrorMessages(std::ostream& out, ErrorSeverity minimum);
    void DisplayHelpMessage(std::ostream& out);

private:
    bool read(int index, String const& name, CommandLineParameter parameter);
    /** For an option absent from the command line: true when it has a default to apply;
        otherwise reports it when it is mandatory. */
    bool defaultApplies(String const& name);
    void reportError(String const& message, ErrorSeverity severity);

    int count() const noexcept { return argc != nullptr && argv != nullptr ? *argc : 0; }
    bool argumentEquals(int index, String const& text) const;
    /** Shifts the later arguments down over [index, index + numArguments) and nulls the
        freed slots at the end. */
    void removeArguments(int index, int numArguments);

    int* argc;
    char** argv;
    std::ostringstream helpMessage;
    std::map<String, String> descriptions;
    std::map<String, String> defaultValues;
    std::set<String> optionalNames;
    std::map<String, ErrorSeverity> errors;
};

} // namespace zet
