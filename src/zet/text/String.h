/*
 * Declares CharPointer, a non-owning and possibly null pointer to text, and String, which owns its
 * bytes in one std::string and takes CharPointer wherever raw text comes in. Copying, moving and
 * comparison are defaulted, so they act on that std::string directly. Free operators allow a
 * literal on the left of + and chained << appends.
 */
#pragma once

#include <iosfwd>
#include <string>

namespace zet
{

/** A read-only pointer to UTF-8 text. */
class CharPointer
{
public:
    // Not explicit, so a char const* converts silently wherever a CharPointer is expected.
    CharPointer(char const* text) noexcept : data(text) {}
    char const* GetAddress() const noexcept { return data; }

private:
    // Not owned and may be null; String's constructors and AppendCharPointer check for null before
    // reading it.
    char const* data;
};

/** Text of every interface: UTF-8 bytes; lengths and indices count bytes. */
class String
{
public:
    String() = default;
    // Delegating means a null pointer gives the empty string.
    String(char const* text) : String(CharPointer(text)) {}
    String(CharPointer text);
    String(CharPointer start, CharPointer end);
    String(CharPointer text, unsigned long numBytes);
    // Taken by value and moved in, so a temporary std::string is not copied.
    String(std::string text) : bytes(std::move(text)) {}

    String(int value);
    String(unsigned int value);
    String(unsigned short value);
    String(long value);
    String(unsigned long value);
    String(long long value);
    String(float value);
    String(double value);
    String(float value, unsigned int numDecimals);
    String(double value, unsigned int numDecimals);
    String(float value, String const& format);
    String(double value, String const& format);
    String(unsigned int value, String const& format);

    String(String const&) = default;
    String(String&&) noexcept = default;
    String& operator=(String const&) = default;
    String& operator=(String&&) noexcept = default;

    static String const& Empty();
    static String const& NewLine();

    // Editing
    void Append(char character);
    void Append(String const& text);
    void AppendCharPointer(CharPointer text);
    void Prepend(char character);
    void Resize(unsigned long newLength, char fill);
    void MakeLowerCase();
    void MakeUpperCase();
    void RemoveLastCharacters(unsigned int count);
    void RemoveFirstOccurence(String const& what, bool ignoreCase);
    void RemoveLastOccurence(String const& what, bool ignoreCase);
    void RemoveAllOccurence(String const& what);
    void Replace(String const& what, String const& with);
    void RemoveLeadingSpaces();
    void RemoveLeadingAndTrailingSpaces();
    void Quote(char quoteChar);

    // Queries
    char operator[](unsigned long index) const { return bytes[index]; }
    // Unchecked: index must be below Length().
    char& operator[](unsigned long index) { return bytes[index]; }
    unsigned long Length() const noexcept { return bytes.size(); }
    bool IsEmpty() const noexcept { return bytes.empty(); }
    bool Contains(char character) const;
    long IndexOfFirstOccurence(String const& what, bool ignoreCase) const;
    long IndexOfFirstOccurence(char what, bool ignoreCase) const;
    long IndexOfLastOccurence(String const& what, bool ignoreCase) const;
    long IndexOfLastOccurence(char what, bool ignoreCase) const;
    String SubString(unsigned long start, unsigned long end) const;
    String SubString(unsigned long start) const;
    String FromFirstOccurrenceOf(String const& what, bool includeSubString, bool ignoreCase) const;
    String UpToFirstOccurrenceOf(String const& what, bool includeSubString, bool ignoreCase) const;
    bool BeginsWith(char character) const { return !bytes.empty() && bytes.front() == character; }
    bool EndsWith(char character) const;
    bool EndsWith(String const& suffix) const;
    String TrimCharactersAtEnd(String const& suffix) const;
    String Quoted(char quoteChar) const;
    String ToLowerCase() const;
    bool GetBooleanValue() const;
    bool IsBoolean() const;
    bool IsNumber() const;
    // The pointer is NUL-terminated and stays valid only while this String is alive and not
    // modified.
    CharPointer GetCharPointer() const noexcept { return CharPointer(bytes.c_str()); }
    std::string const& ToStdString() const noexcept { return bytes; }

    // Equality and ordering compare the bytes as std::string does, so ordering follows byte
    // values, case included.
    bool operator==(String const& other) const = default;
    // other must not be null, since std::string compares against it as a C string.
    bool operator==(char const* other) const { return bytes == other; }
    auto operator<=>(String const& other) const = default;

    String operator+(char const* text) const;
    String operator+(String const& text) const;
    String& operator+=(String const& text)
    {
        Append(text);
        return *this;
    }

private:
    // May hold embedded NULs, which the pointer-and-length constructor can bring in.
    std::string bytes;
};

// Lets a literal come first, as in "prefix" + text.
String operator+(char const* text, String const& string);

std::ostream& operator<<(std::ostream& stream, String const& string);

// Each returns the left operand, so appends chain: text << "a" << other.
String& operator<<(String& string, String const& text);
String& operator<<(String& string, char const* text);
String& operator<<(String& string, std::string const& text);
String& operator<<(String& string, unsigned long value);

} // namespace zet
