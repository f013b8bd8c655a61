#pragma once

#include <pty.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace zet::test
{

/** A pseudo-terminal in raw mode, so that what a program writes to its terminal side
    arrives unchanged on the controller side (no carriage return added to line ends). */
class PseudoTerminal
{
public:
    PseudoTerminal()
    {
        if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        termios settings{};
        ::tcgetattr(terminal, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(terminal, TCSANOW, &settings);
    }
    PseudoTerminal(PseudoTerminal const&) = delete;
    PseudoTerminal& operator=(PseudoTerminal const&) = delete;
    ~PseudoTerminal()
    {
        closeTerminal();
        ::close(controller);
    }

    /** The side that a program writes to, as its console. */
    int Terminal() const noexcept { return terminal; }

    /** Everything written to the terminal side, once every program holding it has ended:
        closes this side's copy first, so that the end of the text can be seen. */
    std::string ReadAll()
    {
        closeTerminal();
        std::string text;
        char chunk[4096];
        ssize_t count;
        while ((count = ::read(controller, chunk, sizeof(chunk))) > 0)
            text.append(chunk, static_cast<std::size_t>(count));
        return text;
    }

private:
    void closeTerminal()
    {
        if (terminal >= 0)
            ::close(terminal);
        terminal = -1;
    }

    int controller = -1;
    int terminal = -1;
};

} // namespace zet::test
