#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zet::test
{

/** A fresh directory under the system's temporary folder, removed with everything in it. */
class TemporaryDirectory
{
public:
    TemporaryDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zet-test-XXXXXX").string();
        char const* made = mkdtemp(pattern.data());
        path = made != nullptr ? made : "";
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryDirectory(TemporaryDirectory const&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory const&) = delete;

    std::filesystem::path const& Path() const { return path; }
    std::string operator/(std::string const& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

inline std::vector<unsigned char> ReadAllBytes(std::string const& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAllBytes(std::string const& fileName, std::vector<unsigned char> const& bytes)
{
    std::ofstream out(fileName, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace zet::test
