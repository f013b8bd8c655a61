#pragma once

namespace zet::Characters
{
/** 16 × high + low for two hexadecimal digits of either case; -1 when one is not a digit. */
int HexaToInt(char high, char low);
} // namespace zet::Characters
