#pragma once

#include "zet/files/File.h"
#include "zet/math/Vector.h"

namespace zet
{

/** A vector of paths; Resize grows with empty File values, which stand for no file. */
class FileArray : public Vector<File>
{
public:
    using Vector<File>::Vector;
};

} // namespace zet
