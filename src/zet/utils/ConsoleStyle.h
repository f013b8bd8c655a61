#pragma once

namespace zet
{

/** How console text is drawn: with ANSI colours and cursor moves on a terminal, or as
    plain lines where those codes would end up as noise (log files, pipes, consoles whose
    user asked for none). */
class ConsoleStyle
{
public:
    static ConsoleStyle Ansi() noexcept { return ConsoleStyle(true); }
    static ConsoleStyle Plain() noexcept { return ConsoleStyle(false); }

    /** ANSI on a terminal, unless NO_COLOR is set to a non-empty text or TERM is "dumb";
        plain on anything that is not a terminal. */
    static ConsoleStyle For(int fileDescriptor);
    static ConsoleStyle ForStandardOutput();

    bool UsesAnsiCodes() const noexcept { return ansiCodes; }
    bool operator==(ConsoleStyle const&) const = default;

private:
    explicit ConsoleStyle(bool ansiCodes_) noexcept : ansiCodes(ansiCodes_) {}

    bool ansiCodes;
};

} // namespace zet
