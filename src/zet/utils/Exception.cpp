/*
 * Builds library exceptions that print their location and message through ConsoleLog as soon as
 * they are constructed, and that may end the process right there.
 */
#include "zet/utils/Exception.h"

#include "zet/utils/ConsoleLog.h"

#include <cstdlib>
#include <cstring>

namespace zet
{
namespace
{
// Keeps the part after the last '/', so "src/a/b.cpp" becomes "b.cpp"; null gives an empty name.
String lastPathComponent(char const* sourceFile)
{
    if (sourceFile == nullptr)
        return String();
    char const* slash = std::strrchr(sourceFile, '/');
    return String(slash != nullptr ? slash + 1 : sourceFile);
}
} // namespace

Exception::Exception(String const& message_, char const* sourceFile, unsigned long line, bool withLocation,
                     bool exitProgram)
    : sourceFileName(lastPathComponent(sourceFile)), message(message_), sourceLine(line)
{
    handleIt(withLocation, exitProgram);
}

Exception::Exception(std::exception const& e, char const* sourceFile, unsigned long line, bool withLocation,
                     bool exitProgram)
    : Exception(String(e.what()), sourceFile, line, withLocation, exitProgram)
{
}

// Only the inner message is kept. The outer location replaces the inner one, and the message is
// printed again.
Exception::Exception(Exception const& e, char const* sourceFile, unsigned long line, bool withLocation,
                     bool exitProgram)
    : Exception(e.message, sourceFile, line, withLocation, exitProgram)
{
}

void Exception::handleIt(bool withLocation, bool exitProgram) const
{
    String text;
    if (withLocation)
        text << "Exception occured in file " << sourceFileName.Quoted('"') << " (line "
             << static_cast<unsigned long>(sourceLine) << "): " << "\n" << message << "\n" << "\n";
    else
        text << "Exception occured : " << message << "\n" << "\n";
    ConsoleLog::Print(text);
    // Because exit(1) runs inside the constructor, such an exception is never actually thrown.
    if (exitProgram)
        std::exit(1);
}

} // namespace zet
