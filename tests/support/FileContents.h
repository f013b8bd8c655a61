/*
 * Reads and writes whole files as bytes or as text, in binary mode so line ends pass unchanged.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zet::test
{

inline std::vector<unsigned char> ReadAllBytes(std::string const& path)
{
    // A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAllBytes(std::string const& path, std::vector<unsigned char> const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<char const*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadWholeFile(std::string const& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(std::string const& path, std::string const& content)
{
    // The temporary stream closes at the end of the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace zet::test
