/*
 * Demangles through the C++ ABI's __cxa_demangle, which returns a malloc'd buffer.
 */
#include "zet/utils/Demangling.h"

#include <cstdlib>
#include <cxxabi.h>

namespace zet::Demangling
{

String Demangle(String const& mangledName)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangledName.GetCharPointer().GetAddress(), nullptr, nullptr, &status);
    // Status is non-zero for names that are not valid mangled names; free also accepts null.
    if (demangled == nullptr || status != 0)
    {
        std::free(demangled);
        return mangledName;
    }
    String result(demangled);
    std::free(demangled);
    return result;
}

} // namespace zet::Demangling
