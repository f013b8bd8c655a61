#pragma once

#include "zet/files/File.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

/** One temporary file per fuzzing process, rewritten with each input, so the readers
    see real files with the extension that routes them. Removed at exit. */
class FuzzInputFile
{
public:
    explicit FuzzInputFile(char const* extension)
    {
        std::string pattern = "/tmp/zet-fuzz-XXXXXX" + std::string(extension);
        int const descriptor = mkstemps(pattern.data(), static_cast<int>(std::string(extension).size()));
        if (descriptor >= 0)
            close(descriptor);
        path = pattern;
    }
    ~FuzzInputFile() { unlink(path.c_str()); }

    zet::File Write(std::uint8_t const* data, std::size_t size) const
    {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out != nullptr)
        {
            std::fwrite(data, 1, size, out);
            std::fclose(out);
        }
        return zet::File(path.c_str());
    }

private:
    std::string path;
};
