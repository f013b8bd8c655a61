#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace zet::test
{

/** A name for a parameterised test made of what GoogleTest allows (letters, digits and
    underscores) that still reads like the text: "-1.5" gives "Minus1Point5", "a::b(c)"
    gives "a_b_c_", and the empty text "Empty". */
inline std::string NameFromText(std::string_view text)
{
    if (text.empty())
        return "Empty";
    std::string name;
    for (char const c : text)
    {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0)
            name += c;
        else if (c == '-')
            name += "Minus";
        else if (c == '+')
            name += "Plus";
        else if (c == '.')
            name += "Point";
        else if (name.empty() || name.back() != '_')
            name += '_';
    }
    return name;
}

} // namespace zet::test
