/*
 * Reports on out each file whose header frame count differs from what it holds, as an unfinished
 * recording or a copy cut short, with counts in digit groups.
 */
#include "zet/audiofiles/split/MiscountedFiles.h"

#include <string>

namespace zet::split
{
namespace
{
/** count with its digits in groups of three: 1,234,567. */
std::string grouped(unsigned long long count)
{
    std::string digits = std::to_string(count);
    // Commas go in from the right: 1234567 gets one at 4, giving 1234,567, then at 1, giving
    // 1,234,567. Stopping before 0 keeps a leading comma out, and 123 gets none.
    for (auto at = static_cast<long>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}
} // namespace

void TellMiscountedFiles(AudioFileReader const& reader, char const* verb, std::ostream& out)
{
    for (auto const& file : reader.GetMiscountedFiles())
    {
        String const name = file.file.GetFullPathName().Quoted('"');
        // More frames held than counted means the recording went on past its header; otherwise the
        // file holds fewer.
        if (file.held > file.counted)
            out << "Unfinished recording : " << name << " counts " << grouped(file.counted) << " frames and holds "
                << grouped(file.held) << ": all of them are " << verb << "\n";
        else
            out << "Cut short : " << name << " holds " << grouped(file.held) << " of the " << grouped(file.counted)
                << " frames its header counts\n";
    }
}

} // namespace zet::split
