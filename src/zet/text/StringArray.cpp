/*
 * Implements StringArray over a vector of String: splitting text on a separator, a linear search
 * that can ignore ASCII case, and joining with a separator.
 */
#include "zet/text/StringArray.h"

namespace zet
{

StringArray const& StringArray::Empty()
{
    static StringArray const empty;
    return empty;
}

StringArray StringArray::SplitString(String const& text, String const& separator, bool keepEmptyStrings)
{
    // Empty text gives no pieces at all, while non-empty text always gives at least one.
    if (text.IsEmpty())
        return Empty();

    auto const& bytes = text.ToStdString();
    auto const& separatorBytes = separator.ToStdString();
    StringArray pieces;
    std::size_t position = 0;
    // An empty separator skips the loop, leaving the whole text as one piece.
    while (!separatorBytes.empty())
    {
        auto const found = bytes.find(separatorBytes, position);
        if (found == std::string::npos)
            break;
        if (keepEmptyStrings || found > position)
            pieces.PushBack(String(bytes.substr(position, found - position)));
        position = found + separatorBytes.size();
    }
    // Trace "a,,b," on "," without keepEmptyStrings: "a" is kept, the empty piece is dropped, "b"
    // is kept, then the final empty piece gives ["a", "b", ""].
    pieces.PushBack(String(bytes.substr(position)));
    return pieces;
}

long StringArray::IndexOf(String const& what, bool ignoreCase) const
{
    auto const wanted = ignoreCase ? what.ToLowerCase() : what;
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        if ((ignoreCase ? strings[i].ToLowerCase() : strings[i]) == wanted)
            return static_cast<long>(i);
    }
    return -1;
}

String StringArray::Flattened(String const& separator) const
{
    String result;
    for (std::size_t i = 0; i < strings.size(); ++i)
    {
        if (i > 0)
            result.Append(separator);
        result.Append(strings[i]);
    }
    return result;
}

} // namespace zet
