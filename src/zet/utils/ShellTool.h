#pragma once

#include "zet/text/String.h"
#include "zet/utils/ConsoleStyle.h"

#include <ostream>

namespace zet
{

/** Base of the library's command-line tools: each one starts by printing the banner. */
class ShellTool
{
public:
    virtual ~ShellTool() = default;
    virtual String GetApplicationName() const = 0;

    /** Six lines: a rule, the name with the build date, the library version, the maker,
        the rule again and an empty line. The name and the maker are coloured in the ANSI
        style only. */
    void PrintSoftwareCopyright(std::ostream& out, ConsoleStyle style = ConsoleStyle::Ansi()) const;

    /** The compiler's date of this build, "Mmm dd yyyy". */
    static String GetBuildDate();
};

} // namespace zet
