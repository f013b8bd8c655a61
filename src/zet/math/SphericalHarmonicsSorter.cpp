/*
 * Defines the default channel ordering name as the string "ACN".
 */
#include "zet/math/SphericalHarmonicsSorter.h"

namespace zet
{

String const SphericalHarmonicsSorter::DefaultSorting = "ACN";

} // namespace zet
