/*
 * Turns integers and doubles into decimal text. Small integers come from a table; larger ones are
 * written digit by digit from the end of a stack buffer. Doubles with 1 to 6 decimals are rounded
 * to a scaled integer and written the same way; other doubles go through an ostream over a fixed
 * buffer in the classic locale.
 */
#include "zet/text/StringHelper.h"

#include <cmath>
#include <cstdint>
#include <locale>
#include <ostream>
#include <streambuf>

namespace zet::StringHelper
{
namespace
{
char const* const smallNumbers[] = {"0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};

/** A stream buffer over a fixed stack array: text beyond its end is dropped. */
class FixedArrayBuffer : public std::streambuf
{
public:
    // The put area is fixed to the array and no overflow handling is added, so output past its end
    // fails rather than growing.
    FixedArrayBuffer(char* start, std::size_t size) { setp(start, start + size); }
    std::size_t Written() const { return static_cast<std::size_t>(pptr() - pbase()); }
};

std::string createFromStream(double value, unsigned int numDecimals)
{
    char text[48];
    FixedArrayBuffer buffer(text, sizeof(text));
    std::ostream stream(&buffer);
    // The classic locale keeps the decimal point a '.' whatever the global locale is.
    stream.imbue(std::locale::classic());
    stream.precision(numDecimals > 0 ? numDecimals : 6);
    stream << value;
    return std::string(text, buffer.Written());
}
} // namespace

std::string createFromUnsigned(unsigned long long value)
{
    if (value <= 20)
        return smallNumbers[value];
    // 24 bytes leave room for the 20 digits of the largest unsigned long long.
    char digits[24];
    char* end = digits + sizeof(digits);
    char* start = end;
    while (value > 0)
    {
        *--start = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return std::string(start, end);
}

std::string createFromInteger(long long value)
{
    if (value >= 0)
        return createFromUnsigned(static_cast<unsigned long long>(value));
    // Negating in unsigned arithmetic keeps the most negative value exact.
    std::string text = createFromUnsigned(0ULL - static_cast<unsigned long long>(value));
    text.insert(text.begin(), '-');
    return text;
}

std::string createFromDouble(double value, unsigned int numDecimals)
{
    if (!(value > -1e20 && value < 1e20) || numDecimals < 1 || numDecimals > 6)
        return createFromStream(value, numDecimals);

    auto const scale = std::pow(10.0, numDecimals);
    // Adding 0.5 before truncating rounds the magnitude: 3.14159 with 2 decimals gives 314.659,
    // kept as 314 and written "3.14".
    auto rounded = static_cast<std::uint64_t>(std::fabs(value) * scale + 0.5);

    char digits[32];
    char* end = digits + sizeof(digits);
    char* start = end;
    for (unsigned int i = 0; i < numDecimals; ++i)
    {
        *--start = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    }
    *--start = '.';
    // The do-while writes at least one integer digit, so 0.25 becomes "0.25".
    do
    {
        *--start = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    } while (rounded > 0);
    if (value < 0)
        *--start = '-';
    return std::string(start, end);
}

} // namespace zet::StringHelper
