#pragma once

#include "zet/text/String.h"

namespace zet::Demangling
{
/** The demangled form of a C++ symbol name; any other name comes back unchanged. */
String Demangle(String const& mangledName);
} // namespace zet::Demangling
