#pragma once

#include <csignal>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zet::test
{

struct ProgramResult
{
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
    long peakMemoryKiB = 0; // largest resident set of the program
};

/** How many messages a run printed on its error output: each one that monofan prints
    begins with where the error was raised. */
inline std::size_t MessageCount(std::string const& err)
{
    std::size_t count = 0;
    for (auto at = err.find("Exception occured"); at != std::string::npos; at = err.find("Exception occured", at + 1))
        ++count;
    return count;
}

/** Runs program with arguments, capturing both output streams. beforeExec runs in the
    child (to set limits or environment); whileRunning is called with the child's pid
    about every millisecond until its output streams close. */
inline ProgramResult RunProgram(std::string const& program, std::vector<std::string> const& arguments,
                                std::function<void()> const& beforeExec = {},
                                std::function<void(pid_t)> const& whileRunning = {})
{
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    pid_t const child = fork();
    if (child == 0)
    {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        if (beforeExec)
            beforeExec();
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto const& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    ProgramResult result;
    pollfd streams[] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[] = {&result.out, &result.err};
    int open = 2;
    while (open > 0)
    {
        if (whileRunning)
            whileRunning(child);
        if (poll(streams, 2, whileRunning ? 1 : -1) < 0)
            break;
        for (int i = 0; i < 2; ++i)
        {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char chunk[4096];
            ssize_t const count = read(streams[i].fd, chunk, sizeof(chunk));
            if (count <= 0)
            {
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
                continue;
            }
            texts[i]->append(chunk, static_cast<std::size_t>(count));
        }
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.peakMemoryKiB = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

/** Runs program as RunProgram does, with the trash (and all else the desktop keeps) in the
    data home dataHome, so that a test never touches the user's own. */
inline ProgramResult RunWithDataHome(std::string const& program, std::string const& dataHome,
                                     std::vector<std::string> const& arguments,
                                     std::function<void()> const& beforeExec = {},
                                     std::function<void(pid_t)> const& whileRunning = {})
{
    return RunProgram(
        program, arguments,
        [&] {
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            if (beforeExec)
                beforeExec();
        },
        whileRunning);
}

} // namespace zet::test
