/*
 * RAII guards for tests that change process-wide state. ScopedVariable sets or removes one
 * environment variable, and its destructor restores the value read at construction, or removes the
 * variable if it had none. ScopedWorkingDirectory switches the current directory and switches back
 * on destruction. Neither can be copied, so each restore runs once.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace zet::test
{

/** Sets or unsets one environment variable and restores it. */
class ScopedVariable
{
public:
    ScopedVariable(char const* name_, char const* value) : name(name_)
    {
        if (char const* old = std::getenv(name))
            previous = old;
        set(value);
    }
    ScopedVariable(ScopedVariable const&) = delete;
    ScopedVariable& operator=(ScopedVariable const&) = delete;
    ~ScopedVariable() { set(previous ? previous->c_str() : nullptr); }

private:
    void set(char const* value) const
    {
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }

    // Only the pointer is kept, so the caller's string must outlive the guard.
    char const* name;
    std::optional<std::string> previous;
};

/** Changes the working directory and restores it. */
class ScopedWorkingDirectory
{
public:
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

} // namespace zet::test
