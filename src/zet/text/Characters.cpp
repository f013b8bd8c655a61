/*
 * Turns a pair of hexadecimal digit characters into the number they encode, using a per-digit
 * helper that maps any other character to -1.
 */
#include "zet/text/Characters.h"

namespace zet::Characters
{
namespace
{
int hexaDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}
} // namespace

int HexaToInt(char high, char low)
{
    int const highValue = hexaDigitValue(high);
    int const lowValue = hexaDigitValue(low);
    if (highValue < 0 || lowValue < 0)
        return -1;
    // Example: '7' and 'a' give 7 × 16 + 10 = 122.
    return highValue * 16 + lowValue;
}

} // namespace zet::Characters
