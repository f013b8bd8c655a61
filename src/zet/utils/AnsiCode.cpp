/*
 * Defines the terminal escape sequences declared in the header as constant Strings, built once
 * during static initialisation.
 */
#include "zet/utils/AnsiCode.h"

namespace zet::AnsiCode
{

// Each is an escape byte, '[', a parameter and 'm'; the foregrounds run 30 to 37 and the
// backgrounds 40 to 47 in the same colour order.
String const ForegroundBlack("\x1b[30m");
String const ForegroundRed("\x1b[31m");
String const ForegroundGreen("\x1b[32m");
String const ForegroundYellow("\x1b[33m");
String const ForegroundBlue("\x1b[34m");
String const ForegroundMagenta("\x1b[35m");
String const ForegroundCyan("\x1b[36m");
String const ForegroundWhite("\x1b[37m");

String const BackgroundBlack("\x1b[40m");
String const BackgroundRed("\x1b[41m");
String const BackgroundGreen("\x1b[42m");
String const BackgroundYellow("\x1b[43m");
String const BackgroundBlue("\x1b[44m");
String const BackgroundMagenta("\x1b[45m");
String const BackgroundCyan("\x1b[46m");
String const BackgroundWhite("\x1b[47m");

// TextNormal and Reset hold the same sequence under two names.
String const TextNormal("\x1b[0m");
String const TextBold("\x1b[1m");
String const TextUnder("\x1b[4m");
String const TextBlink("\x1b[5m");
String const TextReverse("\x1b[7m");
String const Reset("\x1b[0m");

String const ClearLine("\n\x1b[F\x1b[J");

} // namespace zet::AnsiCode
