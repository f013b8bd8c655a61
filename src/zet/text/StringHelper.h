#pragma once

#include <string>

namespace zet
{

/** Number-to-text conversions shared by the numeric constructors of String. */
namespace StringHelper
{
/** Decimal text of an integer; 0 to 20 come from constant texts. */
std::string createFromInteger(long long value);
std::string createFromUnsigned(unsigned long long value);

/** Fixed-point text for 1 to 6 decimals within ±1e20, otherwise the stream's %g-like
    notation with numDecimals significant digits (six when 0). */
std::string createFromDouble(double value, unsigned int numDecimals);
} // namespace StringHelper

} // namespace zet
