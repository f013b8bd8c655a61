#pragma once

#include <cstddef>

/** Element-wise operations on raw arrays; the element count comes last. */
namespace zet::Array
{
/** a[i] *= b[i] */
void Mul(double* a, double const* b, std::size_t n);
void Mul(float* a, float const* b, std::size_t n);

/** dst[i] = src[i] * gain. Gains of exactly 1, 0 and -1 copy, clear and negate; a gain of 0
    never reads the source. dst and src may be the same array. */
void Mul(float* dst, float const* src, float gain, std::size_t n);

void Fill(double* a, double value, std::size_t n);
} // namespace zet::Array
