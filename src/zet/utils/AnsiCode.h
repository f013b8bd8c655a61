#pragma once

#include "zet/text/String.h"

namespace zet::AnsiCode
{

// ECMA-48 Select Graphic Rendition sequences.
extern String const ForegroundBlack;
extern String const ForegroundRed;
extern String const ForegroundGreen;
extern String const ForegroundYellow;
extern String const ForegroundBlue;
extern String const ForegroundMagenta;
extern String const ForegroundCyan;
extern String const ForegroundWhite;

extern String const BackgroundBlack;
extern String const BackgroundRed;
extern String const BackgroundGreen;
extern String const BackgroundYellow;
extern String const BackgroundBlue;
extern String const BackgroundMagenta;
extern String const BackgroundCyan;
extern String const BackgroundWhite;

extern String const TextNormal;
extern String const TextBold;
extern String const TextUnder;
extern String const TextBlink;
extern String const TextReverse;
extern String const Reset;

/** A line end, then back to the start of that line and erase to the end of the screen:
    the next output takes the place of the line just written. */
extern String const ClearLine;

} // namespace zet::AnsiCode
