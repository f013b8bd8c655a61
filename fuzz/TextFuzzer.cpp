// Runs path parsing, number recognition and splitting over arbitrary text.
#include "FuzzSetup.h"

#include "zet/files/File.h"
#include "zet/text/StringArray.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    // The silence is a function static, made once per process.
    SilenceLibraryMessages();
    // Built from pointer and byte count, so embedded NUL bytes stay in the text.
    zet::String const text(zet::CharPointer(reinterpret_cast<char const*>(data)), size);
    text.IsNumber();
    zet::StringArray::SplitString(text, zet::String(","), false);
    zet::StringArray::SplitString(text, zet::String(" "), true);
    // Paths are text without NUL bytes.
    zet::File const file(zet::String(zet::CharPointer(reinterpret_cast<char const*>(data)),
                                     zet::CharPointer(reinterpret_cast<char const*>(data) + size)));
    // Results are discarded: only a crash or a sanitizer finding matters, so each call just has to
    // run on the odd input.
    file.GetFileName();
    file.GetFileExtension();
    file.WithStringBeforeExtension("_1");
    file.HasFileExtension("wav aif");
    // The whole text, NULs included, as a child path.
    file.GetChildFile(text);
    return 0;
}
