#pragma once

#include "zet/text/StringArray.h"

namespace zet
{

/** A small key/value list; key look-up optionally ignores ASCII case. */
class StringPairArray
{
public:
    explicit StringPairArray(bool ignoreCaseOfKeys = false) : ignoreCase(ignoreCaseOfKeys) {}

    /** Replaces the value of an existing key, or appends the pair. */
    void Set(String const& key, String const& value);
    /** The value of key, or the empty string when the key is absent. */
    String const& GetValue(String const& key) const;
    bool ContainsKey(String const& key) const { return keys.IndexOf(key, ignoreCase) >= 0; }
    unsigned long Size() const noexcept { return keys.Size(); }
    StringArray const& GetKeys() const noexcept { return keys; }
    StringArray const& GetValues() const noexcept { return values; }

private:
    StringArray keys;
    StringArray values;
    bool ignoreCase;
};

} // namespace zet
