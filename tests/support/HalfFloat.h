#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Test {

// Reference conversions of the 16-bit floats of RGBA16F images, written
// apart from the program's own so that tests check it against something.
inline float halfToFloat(const uint8_t* p)
{
    uint16_t h;
    std::memcpy(&h, p, 2);
    uint32_t sign = (h >> 15) & 1, exponent = (h >> 10) & 0x1f, mantissa = h & 0x3ff;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return sign ? -value : value;
}

// Rounds half up on the first dropped bit; too small a value becomes a
// signed zero and too large one a signed infinity.
inline uint16_t floatToHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint32_t sign = (x >> 16) & 0x8000;
    int exponent = int((x >> 23) & 0xff) - 127 + 15;
    uint32_t mantissa = x & 0x7fffff;
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7c00);
    uint32_t h = sign | (uint32_t(exponent) << 10) | (mantissa >> 13);
    if (mantissa & 0x1000)
        ++h;
    return uint16_t(h);
}

} // namespace Test
