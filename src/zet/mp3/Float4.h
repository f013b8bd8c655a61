#pragma once

#include <cstring>

namespace MP3Decoder
{

/** Four floats that the compiler keeps in one vector register (SSE on x86-64, NEON on
    ARM64) and computes lane by lane; arithmetic with a float applies it to every lane. */
using Float4 = float __attribute__((vector_size(16)));

/** Four consecutive floats from anywhere: no alignment asked. */
inline Float4 load4(float const* from) noexcept
{
    Float4 value;
    std::memcpy(&value, from, sizeof(value));
    return value;
}

inline void store4(float* to, Float4 value) noexcept
{
    std::memcpy(to, &value, sizeof(value));
}

/** Eight floats: one AVX register in code built for it, two SSE registers elsewhere. */
using Float8 = float __attribute__((vector_size(32)));

/** Loads and stores for code written for either width. Always inlined, they take a Float8
    by value only inside AVX2 code, whatever the ABI note says of their definitions. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename Vector>
[[gnu::always_inline]] inline Vector loadVector(float const* from) noexcept
{
    Vector value;
    std::memcpy(&value, from, sizeof(value));
    return value;
}

template <typename Vector>
[[gnu::always_inline]] inline void storeVector(float* to, Vector const& value) noexcept
{
    std::memcpy(to, &value, sizeof(value));
}
#pragma GCC diagnostic pop

/** Rows become columns: lane j of result i is lane i of row j. */
inline void transpose4(Float4& row0, Float4& row1, Float4& row2, Float4& row3) noexcept
{
    Float4 const low01 = __builtin_shufflevector(row0, row1, 0, 4, 1, 5);
    Float4 const high01 = __builtin_shufflevector(row0, row1, 2, 6, 3, 7);
    Float4 const low23 = __builtin_shufflevector(row2, row3, 0, 4, 1, 5);
    Float4 const high23 = __builtin_shufflevector(row2, row3, 2, 6, 3, 7);
    row0 = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
    row1 = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
    row2 = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
    row3 = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
}

} // namespace MP3Decoder
