#pragma once

#include "zet/text/String.h"

#include <vector>

namespace zet
{

/** An ordered list of strings. */
class StringArray
{
public:
    StringArray() = default;
    explicit StringArray(unsigned long count) : strings(count) {}
    StringArray(std::initializer_list<String> items) : strings(items) {}

    static StringArray const& Empty();

    /** The pieces of text between occurrences of separator. Without keepEmptyStrings an
        empty piece before a separator is dropped, but the last piece is always kept. */
    static StringArray SplitString(String const& text, String const& separator, bool keepEmptyStrings);

    void PushBack(String const& text) { strings.push_back(text); }
    unsigned long Size() const noexcept { return strings.size(); }
    bool IsEmpty() const noexcept { return strings.empty(); }
    String& operator[](unsigned long index) { return strings[index]; }
    String const& operator[](unsigned long index) const { return strings[index]; }
    auto begin() const noexcept { return strings.begin(); }
    auto end() const noexcept { return strings.end(); }

    long IndexOf(String const& what, bool ignoreCase) const;
    String Flattened(String const& separator) const;

    bool operator==(StringArray const& other) const = default;

private:
    std::vector<String> strings;
};

} // namespace zet
