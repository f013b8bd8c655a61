/*
 * Element-wise loops behind the Array declarations. The public functions hand off to a local
 * helper or a standard algorithm. The three-operand float Mul sorts the gain into cases first, so
 * exact gains of 0, 1 and -1 need no multiplication.
 */
#include "zet/math/Array.h"

#include <algorithm>

namespace zet::Array
{
namespace
{
template <typename T>
void multiplyInPlace(T* a, T const* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        a[i] *= b[i];
}

void scaleInPlace(float* a, float gain, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        a[i] *= gain;
}

// __restrict tells the compiler the two arrays do not alias, and these two helpers are reached
// only after Mul has split off the dst == src case.
void negate(float* __restrict dst, float const* __restrict src, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = -src[i];
}

void scale(float* __restrict dst, float const* __restrict src, float gain, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i] * gain;
}
} // namespace

void Mul(double* a, double const* b, std::size_t n)
{
    multiplyInPlace(a, b, n);
}

void Mul(float* a, float const* b, std::size_t n)
{
    multiplyInPlace(a, b, n);
}

void Mul(float* dst, float const* src, float gain, std::size_t n)
{
    // Zero is tested before aliasing so that the source is never read. With dst == src, a gain of
    // 1 leaves the array untouched.
    if (gain == 0.0f)
        std::fill_n(dst, n, 0.0f);
    else if (dst == src)
    {
        if (gain != 1.0f)
            scaleInPlace(dst, gain, n);
    }
    else if (gain == 1.0f)
        std::copy_n(src, n, dst);
    else if (gain == -1.0f)
        negate(dst, src, n);
    else
        scale(dst, src, gain, n);
}

void Fill(double* a, double value, std::size_t n)
{
    std::fill_n(a, n, value);
}
} // namespace zet::Array
