/*
 * Implements String as a wrapper around one std::string of raw bytes, with file-local helpers for
 * ASCII-only case mapping and character classes. Searches return a byte index or -1, and the
 * Remove, FromFirst and UpToFirst methods build on them. Numeric constructors pass the number to
 * StringHelper, or to a bounded snprintf when a format is given. Prepend and Resize run through
 * growGuarded, so a standard exception thrown while growing reaches callers as a library
 * Exception.
 */
#include "zet/text/String.h"

#include "zet/text/StringHelper.h"
#include "zet/utils/Exception.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <locale>
#include <ostream>

namespace zet
{
namespace
{
char lowerCased(char c)
{
    // Only 'A' to 'Z' change; every byte of a multi-byte UTF-8 sequence is 0x80 or above, so such
    // text passes through unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperCased(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowerCased(std::string text)
{
    for (auto& c : text)
        c = lowerCased(c);
    return text;
}

bool isSpace(char c)
{
    // The cast to unsigned char keeps bytes at or above 0x80 from reaching std::isspace as
    // negative values, which the C library does not accept.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/** printf-style formatting into a bounded buffer; longer results are cut. */
template <typename... Values>
std::string formatted(String const& format, Values... values)
{
    char text[56];
    int const written = std::snprintf(text, sizeof(text), format.GetCharPointer().GetAddress(), values...);
    if (written < 0)
        return {};
    // snprintf reports the full length it wanted, so it is clipped to 55 bytes, the last slot
    // holding the terminator: a would-be 70-byte result keeps its first 55.
    return std::string(text, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof(text) - 1));
}

/** Growing a string can run out of memory: that surfaces as a library error here. */
template <typename Operation>
void growGuarded(Operation&& operation, int line)
{
    try
    {
        operation();
    }
    catch (Exception const&)
    {
        throw;
    }
    catch (std::exception const& e)
    {
        // A library Exception was already rethrown unchanged above, so it is not wrapped twice;
        // any other standard exception is wrapped with this file's name and the caller's line.
        throw Exception(e, __FILE__, static_cast<unsigned long>(line), true, false);
    }
}
} // namespace

// A null pointer gives the empty string, because building a std::string from null is undefined.
String::String(CharPointer text) : bytes(text.GetAddress() != nullptr ? text.GetAddress() : "") {}

String::String(CharPointer start, CharPointer end)
{
    char const* from = start.GetAddress();
    char const* to = end.GetAddress();
    // A null bound, or an end that is not after start, leaves the string empty.
    if (from == nullptr || to == nullptr || to <= from)
        return;
    // Copying stops at the first NUL inside the range: "ab\0cd" with end after 'd' yields "ab".
    auto const* terminator = static_cast<char const*>(std::memchr(from, 0, static_cast<std::size_t>(to - from)));
    bytes.assign(from, terminator != nullptr ? terminator : to);
}

String::String(CharPointer text, unsigned long numBytes)
{
    // A non-null text is copied for exactly numBytes bytes, NULs included; a null one gives the
    // empty string whatever numBytes says.
    if (text.GetAddress() != nullptr)
        bytes.assign(text.GetAddress(), numBytes);
}

String::String(int value) : bytes(StringHelper::createFromInteger(value)) {}
String::String(unsigned int value) : bytes(StringHelper::createFromUnsigned(value)) {}
String::String(unsigned short value) : bytes(StringHelper::createFromUnsigned(value)) {}
String::String(long value) : bytes(StringHelper::createFromInteger(value)) {}
String::String(unsigned long value) : bytes(StringHelper::createFromUnsigned(value)) {}
String::String(long long value) : bytes(StringHelper::createFromInteger(value)) {}
// Zero decimals send the value down StringHelper's stream path, giving six significant digits.
String::String(float value) : bytes(StringHelper::createFromDouble(value, 0)) {}
String::String(double value) : bytes(StringHelper::createFromDouble(value, 0)) {}
String::String(float value, unsigned int numDecimals) : bytes(StringHelper::createFromDouble(value, numDecimals)) {}
String::String(double value, unsigned int numDecimals) : bytes(StringHelper::createFromDouble(value, numDecimals)) {}
String::String(float value, String const& format) : bytes(formatted(format, static_cast<double>(value))) {}
String::String(double value, String const& format) : bytes(formatted(format, value)) {}
// The value goes in twice so that formats with two conversions can use it twice.
String::String(unsigned int value, String const& format) : bytes(formatted(format, value, value)) {}

String const& String::Empty()
{
    // A function-local static is built on the first call, so it exists even when requested while
    // other globals are still being initialised.
    static String const empty;
    return empty;
}

String const& String::NewLine()
{
    static String const newLine("\n");
    return newLine;
}

void String::Append(char character)
{
    bytes.push_back(character);
}

void String::Append(String const& text)
{
    bytes.append(text.bytes);
}

void String::AppendCharPointer(CharPointer text)
{
    if (text.GetAddress() != nullptr)
        bytes.append(text.GetAddress());
}

void String::Prepend(char character)
{
    growGuarded([&] { bytes.insert(bytes.begin(), character); }, __LINE__);
}

void String::Resize(unsigned long newLength, char fill)
{
    growGuarded([&] { bytes.resize(newLength, fill); }, __LINE__);
}

void String::MakeLowerCase()
{
    for (auto& c : bytes)
        c = lowerCased(c);
}

void String::MakeUpperCase()
{
    for (auto& c : bytes)
        c = upperCased(c);
}

String String::ToLowerCase() const
{
    return String(lowerCased(bytes));
}

void String::RemoveLastCharacters(unsigned int count)
{
    // A count past the length is clamped: "abc" with 5 becomes "".
    bytes.erase(bytes.size() - std::min<std::size_t>(count, bytes.size()));
}

void String::RemoveFirstOccurence(String const& what, bool ignoreCase)
{
    long const index = IndexOfFirstOccurence(what, ignoreCase);
    // Erasing the length of what is right even after a case-insensitive match, since lowercasing
    // maps byte to byte and keeps lengths.
    if (index >= 0)
        bytes.erase(static_cast<std::size_t>(index), what.bytes.size());
}

void String::RemoveLastOccurence(String const& what, bool ignoreCase)
{
    long const index = IndexOfLastOccurence(what, ignoreCase);
    if (index >= 0)
        bytes.erase(static_cast<std::size_t>(index), what.bytes.size());
}

void String::RemoveAllOccurence(String const& what)
{
    Replace(what, String());
}

void String::Replace(String const& what, String const& with)
{
    // An empty pattern would be found at the same position forever, so the string is left as it
    // is.
    if (what.bytes.empty())
        return;
    std::size_t position = 0;
    while ((position = bytes.find(what.bytes, position)) != std::string::npos)
    {
        bytes.replace(position, what.bytes.size(), with.bytes);
        // Skipping past the inserted text keeps it from being searched again: replacing "a" with
        // "aa" in "aa" gives "aaaa" and stops.
        position += with.bytes.size();
    }
}

void String::RemoveLeadingSpaces()
{
    auto const first = std::find_if_not(bytes.begin(), bytes.end(), isSpace);
    bytes.erase(bytes.begin(), first);
}

void String::RemoveLeadingAndTrailingSpaces()
{
    RemoveLeadingSpaces();
    // Searching backwards, base() of the reverse iterator is one past the last non-space, so
    // everything from there on is erased: "  hi \n" ends as "hi".
    auto const last = std::find_if_not(bytes.rbegin(), bytes.rend(), isSpace);
    bytes.erase(last.base(), bytes.end());
}

void String::Quote(char quoteChar)
{
    // A string already wrapped in double or single quotes is left alone whatever quoteChar is; a
    // one-byte string holding a quote counts too, its front and back being the same byte.
    bool const alreadyQuoted = !bytes.empty() && ((bytes.front() == '"' && bytes.back() == '"') ||
                                                  (bytes.front() == '\'' && bytes.back() == '\''));
    if (alreadyQuoted)
        return;
    bytes.reserve(bytes.size() + 2);
    bytes.insert(bytes.begin(), quoteChar);
    bytes.push_back(quoteChar);
}

bool String::Contains(char character) const
{
    return bytes.find(character) != std::string::npos;
}

long String::IndexOfFirstOccurence(String const& what, bool ignoreCase) const
{
    if (what.bytes.empty())
        return -1;
    // Both sides are lowercased copies; indices still match the original because the mapping keeps
    // every byte in place.
    auto const index = ignoreCase ? lowerCased(bytes).find(lowerCased(what.bytes)) : bytes.find(what.bytes);
    return index == std::string::npos ? -1 : static_cast<long>(index);
}

long String::IndexOfFirstOccurence(char what, bool ignoreCase) const
{
    return IndexOfFirstOccurence(String(std::string(1, what)), ignoreCase);
}

long String::IndexOfLastOccurence(String const& what, bool ignoreCase) const
{
    if (what.bytes.empty() || bytes.empty())
        return -1;
    auto const index = ignoreCase ? lowerCased(bytes).rfind(lowerCased(what.bytes)) : bytes.rfind(what.bytes);
    return index == std::string::npos ? -1 : static_cast<long>(index);
}

long String::IndexOfLastOccurence(char what, bool ignoreCase) const
{
    return IndexOfLastOccurence(String(std::string(1, what)), ignoreCase);
}

String String::SubString(unsigned long start, unsigned long end) const
{
    // end is clamped to the length first: "hello" with 1 and 99 gives "ello"; a start at or past
    // the length gives "".
    end = std::min<unsigned long>(end, bytes.size());
    if (end <= start || start >= bytes.size())
        return String();
    return String(bytes.substr(start, end - start));
}

String String::SubString(unsigned long start) const
{
    return SubString(start, bytes.size());
}

String String::FromFirstOccurrenceOf(String const& what, bool includeSubString, bool ignoreCase) const
{
    long const index = IndexOfFirstOccurence(what, ignoreCase);
    if (index < 0)
        return String();
    // For "key=value" and "=", the match is at 3; without includeSubString the result starts at 4,
    // giving "value".
    return SubString(static_cast<unsigned long>(index) + (includeSubString ? 0 : what.bytes.size()));
}

String String::UpToFirstOccurrenceOf(String const& what, bool includeSubString, bool ignoreCase) const
{
    long const index = IndexOfFirstOccurence(what, ignoreCase);
    if (index < 0)
        return String();
    // For "key=value" and "=", the end is 3, giving "key", or 4, giving "key=" with
    // includeSubString.
    return SubString(0, static_cast<unsigned long>(index) + (includeSubString ? what.bytes.size() : 0));
}

bool String::EndsWith(char character) const
{
    return !bytes.empty() && bytes.back() == character;
}

bool String::EndsWith(String const& suffix) const
{
    // An empty suffix never matches, which also keeps TrimCharactersAtEnd from looping forever.
    if (bytes.empty() || suffix.bytes.empty() || suffix.bytes.size() > bytes.size())
        return false;
    return bytes.compare(bytes.size() - suffix.bytes.size(), suffix.bytes.size(), suffix.bytes) == 0;
}

String String::TrimCharactersAtEnd(String const& suffix) const
{
    String copy(*this);
    // Whole copies of suffix are removed repeatedly: "abcxx" trimmed of "x" becomes "abc".
    while (copy.EndsWith(suffix))
        copy.bytes.erase(copy.bytes.size() - suffix.bytes.size());
    return copy;
}

String String::Quoted(char quoteChar) const
{
    String copy(*this);
    copy.Quote(quoteChar);
    return copy;
}

bool String::GetBooleanValue() const
{
    auto const lower = lowerCased(bytes);
    // Case is ignored, so "True" counts; any other text, such as "yes", is false.
    return lower == "true" || lower == "1";
}

bool String::IsBoolean() const
{
    auto const lower = lowerCased(bytes);
    return lower == "true" || lower == "false" || lower == "0" || lower == "1";
}

bool String::IsNumber() const
{
    if (bytes.empty())
        return false;

    // Only a lowercase "0x" prefix is taken as hexadecimal; with no digits after it, all_of holds
    // over the empty range, so "0x" alone counts.
    if (bytes.size() >= 2 && bytes[0] == '0' && bytes[1] == 'x' &&
        std::all_of(bytes.begin() + 2, bytes.end(), isHexDigit))
        return true;

    bool signSeen = false;
    bool pointSeen = false;
    bool exponentSeen = false;
    int digits = 0;
    for (char const c : bytes)
    {
        if (c == '+' || c == '-')
        {
            if (signSeen)
                return false;
            signSeen = true;
        }
        else if (isDigit(c))
            ++digits;
        else if (c == '.')
        {
            if (pointSeen)
                return false;
            pointSeen = true;
        }
        else if (c == 'e' || c == 'E')
        {
            // An exponent needs digits before it; the counters then restart, so the exponent part
            // may again hold one sign and one point and needs its own digits.
            if (exponentSeen || digits == 0)
                return false;
            exponentSeen = true;
            digits = 0;
            signSeen = false;
            pointSeen = false;
        }
        else
            return false;
    }
    // Trace "-1.5e+3": two mantissa digits allow the 'e', then '+' and '3' leave one digit, so it
    // is a number; "1e" ends with zero digits and is not.
    return digits > 0;
}

String String::operator+(char const* text) const
{
    String result(*this);
    result.AppendCharPointer(text);
    return result;
}

String String::operator+(String const& text) const
{
    String result(*this);
    result.Append(text);
    return result;
}

String operator+(char const* text, String const& string)
{
    String result(text);
    result.Append(string);
    return result;
}

std::ostream& operator<<(std::ostream& stream, String const& string)
{
    // Writing Length() bytes outputs embedded NULs too, which streaming the C string would stop
    // at.
    return stream.write(string.ToStdString().data(), static_cast<std::streamsize>(string.Length()));
}

String& operator<<(String& string, String const& text)
{
    string.Append(text);
    return string;
}

String& operator<<(String& string, char const* text)
{
    string.AppendCharPointer(text);
    return string;
}

String& operator<<(String& string, std::string const& text)
{
    string.Append(String(text));
    return string;
}

String& operator<<(String& string, unsigned long value)
{
    string.Append(String(value));
    return string;
}

} // namespace zet
