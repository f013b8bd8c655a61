/*
 * Keeps keys and values in two parallel StringArrays, each pair sharing one index, with a linear
 * key look-up that uses the stored case flag.
 */
#include "zet/text/StringPairArray.h"

namespace zet
{

void StringPairArray::Set(String const& key, String const& value)
{
    long const index = keys.IndexOf(key, ignoreCase);
    if (index >= 0)
    {
        // A repeated key keeps its first spelling; only the value changes.
        values[static_cast<unsigned long>(index)] = value;
        return;
    }
    keys.PushBack(key);
    values.PushBack(value);
}

String const& StringPairArray::GetValue(String const& key) const
{
    long const index = keys.IndexOf(key, ignoreCase);
    return index >= 0 ? values[static_cast<unsigned long>(index)] : String::Empty();
}

} // namespace zet
