#pragma once

#include "zet/audiofiles/AudioFileReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zet::test
{

/** Expects reader to tell that file's header counts counted frames where it holds held, or,
    without counted, to tell of no file at all. */
inline void ExpectMiscount(AudioFileReader const& reader, File const& file, std::optional<unsigned long long> counted,
                           unsigned long long held, std::string const& name)
{
    auto const miscounted = reader.GetMiscountedFiles();
    ASSERT_EQ(miscounted.size(), counted.has_value() ? 1u : 0u) << name;
    if (!counted.has_value())
        return;
    EXPECT_EQ(miscounted[0].file.GetFullPathName(), file.GetFullPathName()) << name;
    EXPECT_EQ(miscounted[0].counted, *counted) << name;
    EXPECT_EQ(miscounted[0].held, held) << name;
}

} // namespace zet::test
