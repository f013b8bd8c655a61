/*
 * Turns the current call stack into readable lines. GetStack captures return addresses with
 * backtrace, trims them to start at its own frame and resolves them with backtrace_symbols. It
 * then passes each line to one of two rewriters. Both accept the six-field shape first and fall
 * back to parsing glibc's parenthesised shape, changing only the symbol part.
 */
#include "zet/utils/Backtrace.h"

#include "zet/utils/Allocation.h"
#include "zet/utils/Demangling.h"

#include <algorithm>
#include <execinfo.h>
#include <memory>
#include <vector>

namespace zet::Backtrace
{
namespace
{
// main and start come back with a trailing "()"; every other name goes to the demangler.
String readableSymbol(String const& symbol)
{
    if (symbol == "main")
        return String("main()");
    if (symbol == "start")
        return String("start()");
    return Demangling::Demangle(symbol);
}

/** The parts of a glibc line "binary(symbol+0xoffset) [0xaddress]". */
struct GlibcSymbolLine
{
    String binary;
    String symbol;
    String rest; // "+0xoffset) [0xaddress]"
};

// Example: "/bin/a(foo+0x1a) [0x4005]" gives binary "/bin/a", symbol "foo" and rest "+0x1a)
// [0x4005]". Without a '+', the whole parenthesised text is the symbol. An empty symbol, as in
// "/bin/a() [0x4005]", fails the parse.
bool parseGlibcLine(String const& line, GlibcSymbolLine& parts)
{
    // The last parenthesis pair: the binary's path may hold parentheses, a symbol never does.
    long const close = line.IndexOfLastOccurence(')', false);
    if (close < 0)
        return false;
    long const open = line.SubString(0, static_cast<unsigned long>(close)).IndexOfLastOccurence('(', false);
    if (open < 0)
        return false;
    String const inside = line.SubString(static_cast<unsigned long>(open) + 1, static_cast<unsigned long>(close));
    long const plus = inside.IndexOfLastOccurence('+', false);
    long const symbolEnd = plus >= 0 ? plus : static_cast<long>(inside.Length());
    parts.binary = line.SubString(0, static_cast<unsigned long>(open));
    parts.symbol = inside.SubString(0, static_cast<unsigned long>(symbolEnd));
    parts.rest = line.SubString(static_cast<unsigned long>(open) + 1 + static_cast<unsigned long>(symbolEnd));
    return !parts.symbol.IsEmpty();
}

// A sanitizer's interceptor of backtrace() is captured as extra innermost frames; they are
// skipped, so the stack still starts with GetStack itself.
constexpr unsigned int interposedFramesAllowance = 4;

/** GetStack's own frame is the one just inside the frame that returns to its caller. */
int indexOfOwnFrame(void* const* addresses, int count, void const* returnAddressOfOwnFrame)
{
    // Starts at 1 because entry 0 has no inner frame. When the address is not found, nothing is
    // trimmed and any interposed frames stay at the front.
    for (int i = 1; i < count; ++i)
        if (addresses[i] == returnAddressOfOwnFrame)
            return i - 1;
    return 0;
}

constexpr unsigned long sixFields = 6;
constexpr unsigned long symbolField = 3;
} // namespace

String getFunctionNameFromBacktraceSymbol(String const& line)
{
    auto const fields = StringArray::SplitString(line, String(" "), false);
    if (fields.Size() == sixFields)
        return readableSymbol(fields[symbolField]);
    GlibcSymbolLine parts;
    if (parseGlibcLine(line, parts))
        return readableSymbol(parts.symbol);
    return String();
}

String demangleBacktraceSymbol(String const& line)
{
    auto fields = StringArray::SplitString(line, String(" "), false);
    if (fields.Size() == sixFields)
    {
        fields[symbolField] = readableSymbol(fields[symbolField]);
        return fields.Flattened(String(" "));
    }
    GlibcSymbolLine parts;
    if (parseGlibcLine(line, parts))
        return parts.binary + "(" + readableSymbol(parts.symbol) + parts.rest;
    return String();
}

// noinline keeps GetStack a real frame, so __builtin_return_address(0) and the frame counts in
// GetCallerFunctionName refer to the frames they expect.
[[gnu::noinline]] StringArray GetStack(unsigned int maxFrames, bool functionNamesOnly)
{
    // Two entries are always dropped from the end, so fewer than three frames leave nothing.
    if (maxFrames <= 2)
        return StringArray();
    std::vector<void*> addresses(maxFrames + interposedFramesAllowance);
    int const captured = backtrace(addresses.data(), static_cast<int>(addresses.size()));
    int const first = indexOfOwnFrame(addresses.data(), captured, __builtin_return_address(0));
    int const count = std::min(captured - first, static_cast<int>(maxFrames));
    if (count <= 2)
        return StringArray();
    // backtrace_symbols returns one allocated block holding every line; it is handed to Free when
    // this function returns.
    std::unique_ptr<char*, decltype(&Free)> const lines(backtrace_symbols(addresses.data() + first, count), &Free);
    if (lines == nullptr)
        return StringArray();
    StringArray stack(static_cast<unsigned long>(count - 2));
    for (int i = 0; i < count - 2; ++i)
    {
        String const line(lines.get()[i]);
        stack[static_cast<unsigned long>(i)] =
            functionNamesOnly ? getFunctionNameFromBacktraceSymbol(line) : demangleBacktraceSymbol(line);
    }
    return stack;
}

[[gnu::noinline]] String GetCallerFunctionName()
{
    // Eight frames leave enough entries once the two outermost are dropped.
    auto const stack = GetStack(8, true);
    // Entry 0 is GetStack, 1 is this function, 2 is the allocating operation and 3 is its caller.
    return stack.Size() >= 4 ? stack[3] : String();
}

} // namespace zet::Backtrace
