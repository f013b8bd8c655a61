/*
 * Creates a uniquely named directory under a parent through mkdtemp, exposes its canonical path,
 * joins names under it, and deletes the whole tree when the object is destroyed.
 */
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zet::test
{

/** A fresh directory (canonical path) that is removed with everything in it. */
class TemporaryDirectory
{
public:
    explicit TemporaryDirectory(std::filesystem::path const& parent = std::filesystem::temp_directory_path())
    {
        std::string pattern = (parent / "zet-test-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the buffer in place, so pattern then holds the
        // name it created.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed in " + parent.string());
        path = std::filesystem::canonical(pattern).string();
    }
    TemporaryDirectory(TemporaryDirectory const&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory const&) = delete;
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::string const& Path() const { return path; }
    std::string operator/(std::string const& name) const { return path + "/" + name; }

private:
    std::string path;
};

} // namespace zet::test
