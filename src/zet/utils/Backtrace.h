#pragma once

#include "zet/text/StringArray.h"

namespace zet::Backtrace
{
/** The current call stack, innermost frame (this function) first, without the two
    outermost frames captured. Entries are function names only, or whole symbol lines
    with demangled names. */
StringArray GetStack(unsigned int maxFrames, bool functionNamesOnly);

/** For the allocation messages: the function three frames out from GetStack, which is the
    caller of the allocating operation; empty when the stack is too short. */
String GetCallerFunctionName();

/** The function name of one symbol line, demangled; empty when the line has another shape.
    Understands glibc's "binary(symbol+0xoffset) [0xaddress]" and the six-field
    "frame binary address symbol + offset". */
String getFunctionNameFromBacktraceSymbol(String const& line);

/** The symbol line with its symbol demangled; empty when the line has another shape. */
String demangleBacktraceSymbol(String const& line);
} // namespace zet::Backtrace
