#pragma once

#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zet::test
{

/** Makes the folder source appear also at target for the calling process, in a mount
    namespace of its own: nothing else sees the mount, and it ends with the process. For
    a child process only. False when the system does not allow it (it needs root, and a
    container may withhold the right to mount). */
inline bool BindInPrivateNamespace(std::string const& source, std::string const& target)
{
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

/** The exit status of RunWithBindMount's child when the mount could not be made. */
inline constexpr int bindMountRefused = 2;
inline constexpr char const* bindMountRefusal = "bind mounts cannot be made here (they need root and the right to mount)";

/** Runs job in a child process that sees source also at target: its exit status is 0 when
    job answered true, 1 when it answered false, and bindMountRefused. */
inline int RunWithBindMount(std::string const& source, std::string const& target, std::function<bool()> const& job)
{
    pid_t const child = ::fork();
    if (child == 0)
        ::_exit(!BindInPrivateNamespace(source, target) ? bindMountRefused : job() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zet::test
