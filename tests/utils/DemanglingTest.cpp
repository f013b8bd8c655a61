/*
 * Checks that Demangle turns a mangled symbol into its readable form, hands back unchanged
 * anything it cannot demangle, and returns a readable name thousands of characters long in full.
 */
#include "zet/utils/Demangling.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

TEST(DemanglingTest, DemanglesMangledNamesAndKeepsOthers)
{
    EXPECT_EQ(zet::Demangling::Demangle(zet::String("_ZN3zet6StringC2EPKc")), "zet::String::String(char const*)");
    EXPECT_EQ(zet::Demangling::Demangle(zet::String("main")), "main");
    // A bare prefix with nothing after it is not a complete name and comes back as given, as does
    // the empty string.
    EXPECT_EQ(zet::Demangling::Demangle(zet::String("_Z")), "_Z");
    EXPECT_EQ(zet::Demangling::Demangle(zet::String()), "");
}

namespace
{
template <typename A, typename B>
struct Pair
{
};

/** A type whose mangled name stays short while its readable name doubles with each level. */
template <int Levels>
struct Nested
{
    using Type = Pair<typename Nested<Levels - 1>::Type, typename Nested<Levels - 1>::Type>;
};

template <>
struct Nested<0>
{
    using Type = int;
};

std::size_t occurrences(std::string const& text, std::string const& what)
{
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(DemanglingTest, LongNamesAreNotCutShort)
{
    auto const name = zet::Demangling::Demangle(zet::String(typeid(Nested<10>::Type).name())).ToStdString();
    EXPECT_GT(name.size(), 8192u);
    // Ten levels give 2^10 = 1024 ints joined by 1023 Pair templates, so any truncation of the
    // text would lose some of them.
    EXPECT_EQ(occurrences(name, "int"), 1024u);
    EXPECT_EQ(occurrences(name, "Pair<"), 1023u);
}
