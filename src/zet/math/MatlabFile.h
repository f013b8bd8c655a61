#pragma once

#include "zet/files/File.h"
#include "zet/math/Matrix.h"

namespace zet
{

/** Level 5 MAT-files, the binary matrix files that MATLAB reads. */
class MatlabFile
{
public:
    /** Writes matrix as one double array named name. An existing file is refused or moved
        to the trash by overwrite. False when the matrix is too large for the format or a
        write fails. */
    static bool WriteToMatFile(File const& file, Matrix<double> const& matrix, String const& name, bool overwrite);
};

} // namespace zet
