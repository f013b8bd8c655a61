#pragma once

#include "zet/text/String.h"

#include <exception>

namespace zet
{

/** The library's one failure type. It prints itself through the console log when it is
    constructed, so a failure is visible even if nobody reports it later. */
class Exception : public std::exception
{
public:
    Exception(String const& message, char const* sourceFile, unsigned long line, bool withLocation,
              bool exitProgram);
    Exception(std::exception const& e, char const* sourceFile, unsigned long line, bool withLocation,
              bool exitProgram);
    /** Re-raises a library error at an outer level, with the outer location. */
    Exception(Exception const& e, char const* sourceFile, unsigned long line, bool withLocation, bool exitProgram);

    Exception(Exception const&) = default;
    Exception& operator=(Exception const&) = default;
    ~Exception() override = default;

    char const* what() const noexcept override { return message.GetCharPointer().GetAddress(); }
    String const& GetMessage() const noexcept { return message; }
    String const& GetSourceFileName() const noexcept { return sourceFileName; }
    unsigned long long GetSourceLine() const noexcept { return sourceLine; }

private:
    void handleIt(bool withLocation, bool exitProgram) const;

    String sourceFileName;
    String message;
    unsigned long long sourceLine;
};

/** What is raised when something that is not even a std::exception was caught. */
class UnknownException : public Exception
{
public:
    UnknownException(char const* sourceFile, unsigned long line, bool withLocation, bool exitProgram)
        : Exception(String("unknown exception"), sourceFile, line, withLocation, exitProgram)
    {
    }
};

} // namespace zet

/** Raises a library error at the calling source line: long form, no exit. */
#define ZET_THROW(message) throw ::zet::Exception((message), __FILE__, __LINE__, true, false)

namespace zet
{
/** Runs body; turns a standard exception into a library error with this location and
    anything else into an UnknownException. A library error passes on unchanged: it has
    printed itself already, and every failure prints one message. */
template <typename Body>
decltype(auto) ReraiseWithLocation(char const* sourceFile, unsigned long line, Body&& body)
{
    try
    {
        return body();
    }
    catch (Exception const&)
    {
        throw;
    }
    catch (std::exception const& e)
    {
        throw Exception(e, sourceFile, line, true, false);
    }
    catch (...)
    {
        throw UnknownException(sourceFile, line, true, false);
    }
}
} // namespace zet
