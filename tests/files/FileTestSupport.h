/*
 * Test helpers for file code: a self-removing scratch folder, guards that set an environment
 * variable or the working directory and put it back, whole-file read and write, and a switch that
 * routes ConsoleLog messages to standard error. The guards restore state in their destructors, so
 * nesting them restores in reverse order of creation. None of these helpers can be copied, so each
 * saved state is restored exactly once.
 */
#pragma once

#include "utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace files_test
{

/** A fresh directory (canonical path) that is removed with everything in it. */
class TemporaryDirectory
{
public:
    explicit TemporaryDirectory(std::filesystem::path const& parent = std::filesystem::temp_directory_path())
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
        // std::string passed through data().
        std::string pattern = (parent / "zet-files-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed in " + parent.string());
        // canonical resolves any links in the parent, such as a linked temp folder, so the paths
        // the tests build match the paths the code under test reports.
        path = std::filesystem::canonical(pattern).string();
    }
    TemporaryDirectory(TemporaryDirectory const&) = delete;
    TemporaryDirectory& operator=(TemporaryDirectory const&) = delete;
    ~TemporaryDirectory()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::string const& Path() const { return path; }
    // Joins with "/" without normalizing. A name such as "sub/../x" is passed through unchanged.
    std::string operator/(std::string const& name) const { return path + "/" + name; }

private:
    std::string path;
};

/** Sets or unsets one environment variable and restores it. */
class ScopedVariable
{
public:
    // Only the pointer to `name` is kept, so the caller's string must outlive this object. The old
    // value is copied, because later setenv calls may change what getenv's pointer points to.
    ScopedVariable(char const* name_, char const* value) : name(name_)
    {
        if (char const* old = std::getenv(name))
            previous = old;
        set(value);
    }
    ScopedVariable(ScopedVariable const&) = delete;
    ScopedVariable& operator=(ScopedVariable const&) = delete;
    // A variable that was unset before is unset again, not set to an empty string.
    ~ScopedVariable() { set(previous ? previous->c_str() : nullptr); }

private:
    // A null value means unset, which lets tests remove a variable for their own scope.
    void set(char const* value) const
    {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    char const* name;
    std::optional<std::string> previous;
};

/** Changes the working directory and restores it. */
class ScopedWorkingDirectory
{
public:
    // The previous directory is saved before changing. current_path throws if the directory cannot
    // be entered, and in that case no restore is pending.
    explicit ScopedWorkingDirectory(std::string const& directory) : previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(directory);
    }
    ScopedWorkingDirectory(ScopedWorkingDirectory const&) = delete;
    ScopedWorkingDirectory& operator=(ScopedWorkingDirectory const&) = delete;
    ~ScopedWorkingDirectory() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

inline std::string ReadWholeFile(std::string const& path)
{
    // A missing or unreadable file reads as an empty string, because the stream yields no
    // characters.
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(std::string const& path, std::string const& content)
{
    // The temporary stream truncates any old content and closes at the end of the statement, so
    // the file is complete when this returns. Write errors are not reported.
    std::ofstream(path, std::ios::binary) << content;
}

/** Exception texts go to standard error, where gtest can capture them. */
inline void PrintMessagesToStandardError()
{
    zet::ConsoleLog::SetNotificationType(zet::ConsoleLog::NotificationType::StandardError);
}

} // namespace files_test
