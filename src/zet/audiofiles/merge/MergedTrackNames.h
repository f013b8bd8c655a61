#pragma once

#include "zet/files/FileArray.h"
#include "zet/text/String.h"

#include <map>
#include <vector>

namespace zet::merge
{

/** The name of each channel of a merged file, as its iXML track list gives it. */
class MergedTrackNames
{
public:
    /** For each file, in order: its own iXML track name (ownNames, by index, where it has
        one), else the part of its file name after the stem that all of them share, up to
        a separator ("take_Boom.wav" beside "take_Lav.wav" gives "Boom"), else its channel
        number. */
    static std::vector<String> For(FileArray const& files, std::map<unsigned int, String> const& ownNames);

    /** The part of each name, without its extension, after the longest beginning that all
        share and that ends at a "_", "-", "." or space. */
    static std::vector<String> AfterSharedStem(std::vector<String> const& fileNames);
};

} // namespace zet::merge
