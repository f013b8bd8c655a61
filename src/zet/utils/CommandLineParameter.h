#pragma once

#include "zet/text/String.h"

#include <cstdint>

namespace zet
{

/** A typed destination for one option value. Copies share the caller's variable, so a
    parameter passed by value still writes where the caller expects. */
class CommandLineParameter
{
public:
    enum class Kind : std::int32_t
    {
        Bool = 0,
        Float = 1,
        Double = 2,
        Int = 3,
        UnsignedInt = 4,
        UInt64 = 5,
        String = 6,
    };

    explicit CommandLineParameter(bool& target) : CommandLineParameter(Kind::Bool, &target) {}
    explicit CommandLineParameter(float& target) : CommandLineParameter(Kind::Float, &target) {}
    explicit CommandLineParameter(double& target) : CommandLineParameter(Kind::Double, &target) {}
    explicit CommandLineParameter(int& target) : CommandLineParameter(Kind::Int, &target) {}
    explicit CommandLineParameter(unsigned int& target) : CommandLineParameter(Kind::UnsignedInt, &target) {}
    explicit CommandLineParameter(unsigned long long& target) : CommandLineParameter(Kind::UInt64, &target) {}
    explicit CommandLineParameter(zet::String& target) : CommandLineParameter(Kind::String, &target) {}

    /** Whether text can be stored in the target without losing its value. */
    bool Valid(char const* text) const;

    /** Stores the value of text when it is valid; otherwise the target keeps its content. */
    bool Assign(char const* text);

private:
    CommandLineParameter(Kind kind_, void* target_) : kind(kind_), target(target_) {}

    Kind kind;
    void* target;
};

} // namespace zet
