/*
 * Defines the default normalisation name as the string "SN3D".
 */
#include "zet/math/SphericalHarmonicsConverter.h"

namespace zet
{

String const SphericalHarmonicsConverter::DefaultNormalization = "SN3D";

} // namespace zet
