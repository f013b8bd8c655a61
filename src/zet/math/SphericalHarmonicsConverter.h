#pragma once

#include "zet/text/String.h"

namespace zet
{

/** Converts ambisonic normalisations; only the library's default normalisation is needed here. */
class SphericalHarmonicsConverter
{
public:
    /** Schmidt semi-normalised, the normalisation of AmbiX. */
    static String const DefaultNormalization;
};

} // namespace zet
