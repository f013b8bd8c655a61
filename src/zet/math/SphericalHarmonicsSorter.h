#pragma once

#include "zet/text/String.h"

namespace zet
{

/** Orders ambisonic channels; only the library's default ordering is needed here. */
class SphericalHarmonicsSorter
{
public:
    /** Ambisonic Channel Number ordering. */
    static String const DefaultSorting;
};

} // namespace zet
