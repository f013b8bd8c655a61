/*
 * Prints the program banner between two rules of 69 '=' signs: the application name with its build
 * date, the API version, and the authors.
 */
#include "utils/ShellTool.h"

#include "utils/AnsiCode.h"
#include "utils/ApiInfos.h"

namespace zet
{

void ShellTool::PrintSoftwareCopyright(std::ostream& out) const
{
    String const rule(std::string(69, '='));
    out << rule << "\n";
    out << AnsiCode::ForegroundCyan << GetApplicationName() << AnsiCode::Reset << " (build " << GetBuildDate()
        << ")" << "\n";
    out << "(" << ApiInfos::GetVersion(true) << ")" << "\n";
    out << "by " << AnsiCode::ForegroundRed << "the monofan developers" << AnsiCode::TextBold << AnsiCode::Reset
        << "\n";
    out << rule << "\n";
    out << "\n";
}

String ShellTool::GetBuildDate()
{
    // __DATE__ is the compile date of this file in the form "Mmm dd yyyy", so it changes only when
    // this file is compiled again.
    return String(__DATE__);
}

} // namespace zet
