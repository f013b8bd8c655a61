/*
 * Writes one double matrix as a Level 5 MAT-file. The file starts with a 128-byte header: 116 text
 * bytes, 8 subsystem bytes, then the version and the endian mark. After it comes one miMATRIX
 * element holding the array flags, the dimensions, the name and the column-major values. Sizes are
 * checked against the format's 32-bit fields before the file is touched. Every write result is
 * folded into a single flag, so the remaining writes still run after one fails.
 */
#include "zet/math/MatlabFile.h"

#include "zet/files/FileWriter.h"
#include "zet/utils/Date.h"
#include "zet/utils/SystemInfos.h"

#include <bit>
#include <limits>

namespace zet
{
namespace
{
constexpr unsigned long headerTextBytes = 116;
constexpr int miINT8 = 1;
constexpr int miINT32 = 5;
constexpr int miUINT32 = 6;
constexpr int miDOUBLE = 9;
constexpr int miMATRIX = 14;
constexpr int mxDOUBLE_CLASS = 6;

String twoDigits(int value)
{
    return String(static_cast<unsigned int>(value), String("%02d"));
}

// Rounds up to the next multiple of 8: 1 gives 8, 8 gives 8, 9 gives 16, and 0 gives 0.
unsigned long long paddedToEight(unsigned long long numBytes)
{
    return (numBytes + 7) / 8 * 8;
}

/** The values as little-endian doubles, column after column, written in large blocks
    since the writer is unbuffered. */
bool writeColumnMajor(FileWriter& out, Matrix<double> const& matrix)
{
    // The 64 KiB buffer sits on the stack, and each double adds 8 bytes, so a block is flushed
    // after every 8192 values.
    constexpr unsigned long blockBytes = 65536;
    unsigned char block[blockBytes];
    unsigned long used = 0;
    for (unsigned long long column = 0; column < matrix.GetNumColumns(); ++column)
        for (unsigned long long row = 0; row < matrix.GetNumRows(); ++row)
        {
            // Shifting the bit pattern out from its lowest byte yields little-endian bytes
            // whatever the host's order, which matches the IM mark in the header.
            auto const bits = std::bit_cast<unsigned long long>(matrix(row, column));
            for (int byte = 0; byte < 8; ++byte)
                block[used++] = static_cast<unsigned char>(bits >> (8 * byte));
            if (used == blockBytes)
            {
                if (!out.Write(block, used))
                    return false;
                used = 0;
            }
        }
    // Flushes the last, partial block; for an empty matrix this is a write of zero bytes.
    return out.Write(block, used);
}
/** "Created by Halvo - <system> - dd/mm/yyyy - HHhMMmSSs", cut or filled with spaces to 116 bytes. */
String headerText()
{
    Date const now = Date::GetCurrentDate();
    String text = "Created by Halvo - " + SystemInfos::GetOperatingSystemNameWithoutVersion() + " - " +
                  twoDigits(now.GetDay()) + "/" + twoDigits(now.GetMonth()) + "/" +
                  String(static_cast<unsigned int>(now.GetYear()), String("%04d")) + " - " +
                  twoDigits(now.GetHours()) + "h" + twoDigits(now.GetMinutes()) + "m" + twoDigits(now.GetSeconds()) +
                  "s";
    text.Resize(headerTextBytes, ' ');
    return text;
}
} // namespace

bool MatlabFile::WriteToMatFile(File const& file, Matrix<double> const& matrix, String const& name, bool overwrite)
{
    // Sizes and dimensions are 32-bit fields: a larger matrix cannot be described.
    constexpr auto maxDimension = static_cast<unsigned long long>(std::numeric_limits<int>::max());
    constexpr auto maxElementBytes = static_cast<unsigned long long>(std::numeric_limits<unsigned int>::max());
    unsigned long long const nameBytes = name.Length();
    unsigned long long const valueBytes = matrix.GetNumElements() * 8;
    if (matrix.GetNumRows() > maxDimension || matrix.GetNumColumns() > maxDimension ||
        matrix.GetNumElements() > maxElementBytes / 8)
        return false;
    // Counts the bytes after the miMATRIX tag: 16 for the flags, 16 for the dimensions, an 8-byte
    // name tag, the padded name, an 8-byte data tag, then the values. A 3 x 2 matrix named "A"
    // gives 16+16+8+8+8+48 = 104.
    unsigned long long const matrixBytes = 16 + 16 + 8 + paddedToEight(nameBytes) + 8 + valueBytes;
    if (matrixBytes > maxElementBytes)
        return false;

    file.OverwriteIfNeeded(overwrite); // a refusal throws
    // A file made meanwhile by someone else is refused rather than written into.
    FileWriter out(file, FileWriter::Opening::CreateNew);
    bool written = true;
    // put never clears a failure: once written is false it stays false, but the later writes are
    // still attempted.
    auto const put = [&written](bool result) { written = written && result; };

    String const header = headerText();
    put(out.Write(header.GetCharPointer().GetAddress(), headerTextBytes));
    put(out.WriteRepeatedByte(' ', 8)); // no subsystem data
    put(out.WriteShort(0x0100));
    put(out.WriteShort(0x4D49)); // "IM": little-endian

    put(out.WriteInt(miMATRIX));
    // The placeholder 0 at this position is replaced with matrixBytes after the values are out.
    unsigned long long const sizePosition = out.GetPosition();
    put(out.WriteInt(0));

    put(out.WriteInt(miUINT32));
    put(out.WriteInt(8));
    put(out.WriteInt(mxDOUBLE_CLASS));
    put(out.WriteInt(0));

    put(out.WriteInt(miINT32));
    put(out.WriteInt(8));
    put(out.WriteInt(static_cast<int>(matrix.GetNumRows())));
    put(out.WriteInt(static_cast<int>(matrix.GetNumColumns())));

    put(out.WriteInt(miINT8));
    // The name goes out as miINT8 bytes padded with spaces to a multiple of 8. For example, "A" is
    // written as 1 byte followed by 7 spaces.
    put(out.WriteInt(static_cast<int>(nameBytes)));
    put(out.Write(name.GetCharPointer().GetAddress(), static_cast<unsigned long>(nameBytes)));
    put(out.WriteRepeatedByte(' ', static_cast<unsigned long>(paddedToEight(nameBytes) - nameBytes)));

    put(out.WriteInt(miDOUBLE));
    // The checks above keep valueBytes within unsigned int, so this double cast stores its low 32
    // bits exactly.
    put(out.WriteInt(static_cast<int>(static_cast<unsigned int>(valueBytes))));
    put(writeColumnMajor(out, matrix));

    unsigned long long const end = out.GetPosition();
    put(out.SetPosition(sizePosition));
    put(out.WriteInt(static_cast<int>(static_cast<unsigned int>(matrixBytes))));
    // Moves back to the end so that the writer is left just after the values.
    put(out.SetPosition(end));
    return written;
}

} // namespace zet
