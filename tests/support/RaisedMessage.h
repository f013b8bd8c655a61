#pragma once

#include "zet/utils/Exception.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zet::test
{

/** The message of the library error that operation raises, or nothing when it raises
    none. What the error printed on standard error is kept in printed when asked. */
template <typename Operation>
std::optional<std::string> MessageOf(Operation&& operation, std::string* printed = nullptr)
{
    ::testing::internal::CaptureStderr();
    std::optional<std::string> message;
    try
    {
        operation();
    }
    catch (zet::Exception const& e)
    {
        message = e.GetMessage().ToStdString();
    }
    std::string const output = ::testing::internal::GetCapturedStderr();
    if (printed != nullptr)
        *printed = output;
    return message;
}

} // namespace zet::test
