/*
 * Prints the tools' banner, using ANSI codes or empty strings according to the style, and gives
 * the build date from the compiler.
 */
#include "zet/utils/ShellTool.h"

#include "zet/utils/AnsiCode.h"
#include "zet/utils/ApiInfos.h"

namespace zet
{

void ShellTool::PrintSoftwareCopyright(std::ostream& out, ConsoleStyle style) const
{
    String const none;
    // Returns the code itself or the empty none by reference, so plain output gets no escape
    // bytes.
    auto const code = [&](String const& ansiCode) -> String const& { return style.UsesAnsiCodes() ? ansiCode : none; };
    String const rule(std::string(69, '='));
    out << rule << "\n";
    out << code(AnsiCode::ForegroundCyan) << GetApplicationName() << code(AnsiCode::Reset) << " (build "
        << GetBuildDate() << ")" << "\n";
    out << "(" << ApiInfos::GetVersion(true) << ")" << "\n";
    out << "by " << code(AnsiCode::ForegroundRed) << "the monofan developers" << code(AnsiCode::TextBold)
        << code(AnsiCode::Reset) << "\n";
    out << rule << "\n";
    out << "\n";
}

String ShellTool::GetBuildDate()
{
    return String(__DATE__);
}

} // namespace zet
