/*
 * Names each merged channel from its file name. AfterSharedStem strips extensions, finds the
 * longest beginning that all stems share and that ends at a separator, then keeps what follows it.
 * For then puts each file's own track name first and numbers channels left empty, counting from
 * one.
 */
#include "zet/audiofiles/merge/MergedTrackNames.h"

#include <algorithm>
#include <string>

namespace zet::merge
{
namespace
{
bool isSeparator(char c)
{
    return c == '_' || c == '-' || c == '.' || c == ' ';
}

std::string withoutExtension(String const& fileName)
{
    std::string const& name = fileName.ToStdString();
    std::size_t const dot = name.rfind('.');
    // Only the last dot counts, and a dot at the start is not an extension, so ".take" is kept
    // whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
} // namespace

std::vector<String> MergedTrackNames::AfterSharedStem(std::vector<String> const& fileNames)
{
    std::vector<std::string> stems;
    for (String const& name : fileNames)
        stems.push_back(withoutExtension(name));
    if (stems.empty())
        return {};
    // Starts at the first stem's length and shrinks to the common prefix of the first stem and
    // each stem in turn.
    std::size_t shared = stems.front().size();
    for (std::string const& stem : stems)
        shared = static_cast<std::size_t>(
            std::mismatch(stems.front().begin(), stems.front().begin() + static_cast<long>(shared), stem.begin(),
                          stem.end())
                .first -
            stems.front().begin());
    // "take_B" is no stem of "take_Boom" and "take_Bass": the stem ends at a separator.
    while (shared > 0 && !isSeparator(stems.front()[shared - 1]))
        --shared;
    std::vector<String> rests;
    for (std::string const& stem : stems)
    {
        std::size_t first = shared;
        // Separators after the stem are skipped too, so "take__Boom" still gives "Boom".
        while (first < stem.size() && isSeparator(stem[first]))
            ++first;
        // A single file "take_Boom" shares its whole stem with itself, backs off to "take_" and
        // gives "Boom".
        rests.emplace_back(stem.substr(first));
    }
    return rests;
}

std::vector<String> MergedTrackNames::For(FileArray const& files, std::map<unsigned int, String> const& ownNames)
{
    std::vector<String> fileNames;
    for (File const& file : files)
        fileNames.push_back(file.GetFileName());
    std::vector<String> names = AfterSharedStem(fileNames);
    for (unsigned int index = 0; index < names.size(); ++index)
    {
        // An empty own name does not count, so such a channel falls back to its file name part.
        if (auto const own = ownNames.find(index); own != ownNames.end() && !own->second.IsEmpty())
            names[index] = own->second;
        else if (names[index].IsEmpty())
            names[index] = String(index + 1);
    }
    return names;
}

} // namespace zet::merge
