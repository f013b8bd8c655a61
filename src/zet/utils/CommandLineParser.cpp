/*
 * Parses options by consuming them from the caller's argument array. Each removal shifts the later
 * arguments down and lowers the count, so loops re-examine the same index after a removal. An
 * absent option falls back to its default. When it has no default and is not marked optional, the
 * absence is recorded as an error. Errors live in a map keyed by their text, so they are listed in
 * text order and a repeated message appears once.
 */
#include "zet/utils/CommandLineParser.h"

#include "zet/text/StringArray.h"

#include <cstring>

namespace zet
{

CommandLineParser::CommandLineParser(int* argc_, char** argv_) : argc(argc_), argv(argv_)
{
    // The argument that takes the place of a removed one is deliberately not examined.
    for (int index = 1; index < count(); ++index)
    {
        if (argv[index] != nullptr && std::strncmp(argv[index], "-psn", 4) == 0)
            removeArguments(index, 1);
    }
}

void CommandLineParser::AddHelpMessage(std::ostringstream const& text)
{
    helpMessage << text.str();
}

void CommandLineParser::AddCommandLineOption(String const& name, String const& description,
                                             String const& defaultValue)
{
    // Registering a name again replaces its description and default. The erase makes it mandatory
    // again unless AddOptionalCommandLineOption marks it afterwards.
    descriptions[name] = description;
    defaultValues[name] = defaultValue;
    optionalNames.erase(name);
}

void CommandLineParser::AddOptionalCommandLineOption(String const& name, String const& description)
{
    AddCommandLineOption(name, description, String());
    // Must come after the call above, which erases the name from the optional set.
    optionalNames.insert(name);
}

String CommandLineParser::GetDefaultValueFor(String const& name) const
{
    auto const found = defaultValues.find(name);
    return found != defaultValues.end() ? found->second : String();
}

bool CommandLineParser::HasDefaultValueFor(String const& name) const
{
    // An empty default counts as none, so such an option is mandatory unless it is marked
    // optional.
    return !GetDefaultValueFor(name).IsEmpty();
}

bool CommandLineParser::ContainsOptions() const
{
    for (int index = 1; index < count(); ++index)
    {
        if (argv[index] != nullptr && argv[index][0] == '-')
            return true;
    }
    return false;
}

bool CommandLineParser::ContainsOptions(String const& name) const
{
    for (int index = 1; index < count(); ++index)
    {
        if (argumentEquals(index, name))
            return true;
    }
    return false;
}

String CommandLineParser::GetApplicationName() const
{
    if (count() <= 0)
        return String();
    return String(argv[0]);
}

bool CommandLineParser::ReadOption(String const& name, CommandLineParameter parameter)
{
    for (int index = 1; index < count(); ++index)
    {
        if (!argumentEquals(index, name))
            continue;
        // read removes the first occurrence and its value, so ContainsOptions can then only find a
        // second one. A failed read leaves the option in place and skips both the duplicate check
        // and the default.
        bool const assigned = read(index, name, parameter);
        // Which of two values was meant is anyone's guess: ask rather than choose.
        if (assigned && ContainsOptions(name))
            reportError("option `" + name + "` is given more than once", ErrorSeverity::Error);
        return assigned;
    }

    if (defaultApplies(name))
        parameter.Assign(GetDefaultValueFor(name).GetCharPointer().GetAddress());
    return false;
}

bool CommandLineParser::ReadFlag(String const& name)
{
    bool found = false;
    for (int index = 1; index < count();)
    {
        if (!argumentEquals(index, name))
        {
            ++index;
            continue;
        }
        // The next argument moves into index, so index is not advanced.
        removeArguments(index, 1);
        found = true;
    }
    return found;
}

bool CommandLineParser::ReadOptionValues(String const& name, StringArray& values)
{
    bool found = false;
    bool readOne = false;
    for (int index = 1; index < count();)
    {
        if (!argumentEquals(index, name))
        {
            ++index;
            continue;
        }
        found = true;
        // An option that is the last argument has no value: it stays in the array, and no default
        // is applied.
        if (index + 1 >= count())
        {
            reportError("missing `" + name + "` argument", ErrorSeverity::Error);
            break;
        }
        // The value right after the option is taken whatever it begins with.
        int end = index + 2;
        // Example: with "prog -i a b -i c", the first pass takes a and b and removes three
        // arguments. That leaves "prog -i c" with index still 1, and the second pass takes c.
        while (end < count() && argv[end] != nullptr && argv[end][0] != '-')
            ++end;
        for (int value = index + 1; value < end; ++value)
            values.PushBack(String(argv[value]));
        removeArguments(index, end - index);
        readOne = true;
    }

    // The default is used only when the option never appeared, not when it appeared without a
    // value.
    if (!found && defaultApplies(name))
        values.PushBack(GetDefaultValueFor(name));
    return readOne;
}

void CommandLineParser::ReportRemainingOptionsAsUnrecognized(ErrorSeverity severity)
{
    std::set<String> aliases;
    // Collects every space-separated alias beginning with '-' from each registered name.
    for (auto const& [name, description] : descriptions)
    {
        for (auto const& word : StringArray::SplitString(name, " ", true))
        {
            if (word.BeginsWith('-'))
                aliases.insert(word);
        }
    }

    // Only arguments still present are checked: options already read were removed, and words not
    // beginning with '-' are never reported.
    for (int index = 1; index < count(); ++index)
    {
        if (argv[index] == nullptr || argv[index][0] != '-')
            continue;
        String const argument(argv[index]);
        if (aliases.count(argument) == 0)
            reportError("unrecognized option " + argument, severity);
    }
}

bool CommandLineParser::ErrorDuringParsing(ErrorSeverity minimum) const
{
    for (auto const& [message, severity] : errors)
    {
        // Warning is 0 and Error is 1, so a Warning minimum matches every message.
        if (severity >= minimum)
            return true;
    }
    return false;
}

void CommandLineParser::DisplayErrorMessages(std::ostream& out, ErrorSeverity minimum)
{
    for (auto const& [message, severity] : errors)
    {
        if (severity >= minimum)
            out << GetApplicationName() << " : Error : " << message << std::endl;
    }
}

void CommandLineParser::DisplayHelpMessage(std::ostream& out)
{
    out << helpMessage.str() << "\n";
    out << "command line arguments : " << "\n";
    for (auto const& [name, description] : descriptions)
    {
        String paddedName(name);
        // Short names are padded to six characters so the descriptions line up; "-i" gets four
        // trailing spaces.
        if (paddedName.Length() < 6)
            paddedName.Resize(6, ' ');
        out << "     " << paddedName << " : " << description;
        if (HasDefaultValueFor(name))
            out << " ( default = " << GetDefaultValueFor(name) << " )";
        out << "\n";
    }
}

bool CommandLineParser::read(int index, String const& name, CommandLineParameter parameter)
{
    if (index >= count() || !argumentEquals(index, name))
        return false;

    // On a missing or invalid value nothing is removed, so the option stays in the array.
    if (index + 1 >= count())
    {
        reportError("missing `" + name + "` argument", ErrorSeverity::Error);
        return false;
    }

    if (!parameter.Assign(argv[index + 1]))
    {
        reportError("invalid `" + name + "` argument", ErrorSeverity::Error);
        return false;
    }

    removeArguments(index, 2);
    return true;
}

bool CommandLineParser::defaultApplies(String const& name)
{
    if (HasDefaultValueFor(name))
        return true;
    if (optionalNames.count(name) == 0)
        reportError("option `" + name + "` is mandatory", ErrorSeverity::Error);
    return false;
}

void CommandLineParser::reportError(String const& message, ErrorSeverity severity)
{
    // Keyed by message: reporting the same text again keeps one entry, with the latest severity.
    errors[message] = severity;
}

bool CommandLineParser::argumentEquals(int index, String const& text) const
{
    return argv[index] != nullptr && text == argv[index];
}

void CommandLineParser::removeArguments(int index, int numArguments)
{
    int const oldCount = count();
    // Example: with count 5, index 1 and two arguments, entries 3 and 4 move to 1 and 2, then
    // become null, and the count becomes 3. Callers keep index + numArguments within the count,
    // and the trailing nulls keep argv[argc] null.
    for (int position = index; position + numArguments < oldCount; ++position)
        argv[position] = argv[position + numArguments];
    for (int position = oldCount - numArguments; position < oldCount; ++position)
        argv[position] = nullptr;
    *argc = oldCount - numArguments;
}

} // namespace zet
