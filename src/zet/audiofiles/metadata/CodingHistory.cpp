/*
 * Formats coding-history lines and appends them behind the 602 fixed bytes of a bext body.
 */
#include "zet/audiofiles/metadata/CodingHistory.h"

#include <string>

namespace zet
{

String CodingHistory::Line(double sampleRate, int bitsPerSample, String const& mode, String const& text)
{
    // The rate is truncated to a whole number: 48000.0 gives "F=48000".
    return "A=PCM,F=" + String(static_cast<long long>(sampleRate)) + ",W=" + String(bitsPerSample) + ",M=" + mode +
           ",T=" + text + "\r\n";
}

String CodingHistory::AppendLine(String const& bextBody, String const& line)
{
    std::string body = bextBody.ToStdString();
    if (body.size() < FixedFieldsSize)
        body.resize(FixedFieldsSize, '\0');
    std::size_t const historyEnd = body.find('\0', FixedFieldsSize);
    if (historyEnd != std::string::npos)
        body.resize(historyEnd);
    // An empty history gets no leading CR LF, so the new line starts right at byte 602.
    if (body.size() > FixedFieldsSize && body.back() != '\n' && body.back() != '\r')
        body += "\r\n";
    body += line.ToStdString();
    return String(std::move(body));
}

} // namespace zet
