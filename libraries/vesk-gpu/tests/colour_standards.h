// The tests' own references for the back buffer formats, written from the
// standards rather than from the overlay's code: sRGB's transfer function
// (IEC 61966-2-1) both ways, and IEEE 754 half floats (binary16).
#pragma once

#include <cmath>
#include <cstdint>

namespace vesk::gpu::testing {

// From an sRGB value in 0..1 to linear light, and back.
inline double linear_from_srgb(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}
inline double srgb_from_linear(double linear) {
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// A half float's value, from its 16 bits.
inline double value_of_half(std::uint16_t bits) {
    const int exponent = bits >> 10 & 0x1F, mantissa = bits & 0x3FF;
    const double magnitude = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return (bits & 0x8000) != 0 ? -magnitude : magnitude;
}

// The distance between neighbouring half floats around a value of 0 or more:
// the nearest half float to it lies within half of this.
inline double half_step_near(double value) {
    if (value < std::ldexp(1.0, -14)) return std::ldexp(1.0, -24);
    int exponent = 0;
    std::frexp(value, &exponent);  // value in [2^(exponent - 1), 2^exponent)
    return std::ldexp(1.0, exponent - 11);
}

}  // namespace vesk::gpu::testing
