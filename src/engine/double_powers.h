// Powers of ten as the nearest doubles, for the engine's double-precision shadows and estimates: 10^s is
// exact up to 10^22, 10^-s exact only for s = 0; the bounds beside each use allow for both.
#pragma once

#include <array>

#include "core/decimal.h"

namespace kelvatro {

// 10^0 .. 10^28.
inline constexpr std::array<double, kDecimalMaxScale + 1> kPow10Double = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28};

// 10^-0 .. 10^-28.
inline constexpr std::array<double, kDecimalMaxScale + 1> kPow10MinusDouble = {
    1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14,
    1e-15, 1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23, 1e-24, 1e-25, 1e-26, 1e-27, 1e-28};

}  // namespace kelvatro
