#pragma once

#include "zet/text/String.h"

namespace zet
{

/** The coding history of a bext chunk: one line per step the audio went through. */
class CodingHistory
{
public:
    /** A line in the form of EBU R 98 for PCM audio, ended by CR LF:
        "A=PCM,F=<rate>,W=<bits>,M=<mode>,T=<text>". */
    static String Line(double sampleRate, int bitsPerSample, String const& mode, String const& text);

    /** The bext body with line added to its coding history. The fixed fields stay byte
        for byte (a body too short to hold them is filled up with zeros). The history ends
        at its first zero byte, where readers stop, and its last line is ended by CR LF
        before line follows. */
    static String AppendLine(String const& bextBody, String const& line);

    /** Bytes of the fixed fields that precede the history in a bext body. */
    static constexpr unsigned long FixedFieldsSize = 602;
};

} // namespace zet
