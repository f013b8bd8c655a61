#pragma once

#include "zet/files/File.h"

namespace zet
{

/** Opens platform file descriptors (closed on exec); every failure is an exception. */
class FileHandle
{
public:
    static int OpenFileForReading(File const& file);
    /** Creates the file when missing; an existing file is kept and the descriptor placed
        at its end, so writing appends. */
    static int OpenFileForWriting(File const& file);
    /** Creates the file and fails when anything, even a symbolic link, has its name
        already: what is written then goes into a file that nobody else writes. */
    static int CreateFileForWriting(File const& file);
};

} // namespace zet
