#include "zet/utils/ProgressBar.h"

#include "zet/utils/AnsiCode.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <limits>

namespace zet
{

ProgressBar::ProgressBar(unsigned long long total_, std::ostream& out_, ConsoleStyle style_)
    : total(total_), current(0), lastPercent(0), out(out_), style(style_)
{
    print(0);
}

void ProgressBar::Set(unsigned long long position)
{
    current = position;

    unsigned int const percent = style.UsesAnsiCodes() ? percentReached(position) : tenthReached(position) * 10;
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    print(percent);
}

unsigned int ProgressBar::percentReached(unsigned long long position) const
{
    double const ratio = total == 0 ? 1.0 : static_cast<double>(position) / static_cast<double>(total);
    return static_cast<unsigned int>(std::round(std::clamp(ratio * 100.0, 0.0, 100.0)));
}

unsigned int ProgressBar::tenthReached(unsigned long long position) const
{
    if (position >= total)
        return 10;
    // Rounded down, so that a line never claims a tenth before it is passed. No count that
    // a file can hold makes the product overflow; beyond that the tenth is near enough.
    if (total <= std::numeric_limits<unsigned long long>::max() / 10)
        return static_cast<unsigned int>(position * 10 / total);
    return static_cast<unsigned int>(std::min(position / (total / 10), 9ULL));
}

void ProgressBar::print(unsigned int percent) const
{
    if (style.UsesAnsiCodes())
        Print(percent, 100, 100, out);
    else // flushed, so that a log being followed shows it
        out << "Progress : " << percent << " %" << std::endl;
}

void ProgressBar::Print(unsigned int value, unsigned int total, unsigned int steps, std::ostream& out)
{
    unsigned int const step = steps == 0 ? 0 : total / steps;
    if (step == 0 || value % step != 0)
        return;

    // Integer arithmetic: in single precision 53 of 100 would show as 52.
    unsigned long long const percent = static_cast<unsigned long long>(value) * 100 / total;
    out << AnsiCode::BackgroundWhite << AnsiCode::ForegroundBlack << "Progress : " << percent << " % "
        << AnsiCode::Reset << AnsiCode::ClearLine;
}

} // namespace zet
