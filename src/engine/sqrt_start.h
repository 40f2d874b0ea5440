// A start for the decimal square root's Newton iteration within a few units of the last digit of the
// root, given only where an exact integer check proves that the iteration from there ends on the very
// guess, digit and scale, that the iteration from x / 2 ends on (the argument is in sqrt_start.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "core/decimal.h"

namespace kelvatro {

// A guess g for x > 0 such that every guess within [root - 24 ulp, root + 64 ulp] (ulp: the last digit
// of the root's 96-bit form) refines to one and the same value in one step; nullopt where that is not
// proven (then only the iteration from x / 2 decides).
std::optional<Decimal> proven_sqrt_start(Decimal x);

// Whether proven_sqrt_start(x) gives a start, for any x: the same answer, found without the start for
// most x (those whose twice-the-root cannot lie next to a half-way point, sqrt_start.cpp).
bool has_proven_sqrt_start(Decimal x);

// Whether `result`, the guess the iteration from the proven start ended on with `last` the guess before
// it, is also the form (scale included) that the iteration from x / 2 ends on: true when the quotient
// x / last, and so the sum and the halving after it, cannot depend on the scale of the guess divided by.
bool same_form_from_any_start(Decimal x, Decimal last, Decimal quotient);

namespace sqrt_start_detail {
// proven_sqrt_start in 256-bit arithmetic for every x; proven_sqrt_start takes mantissas within 64 bits
// itself and must agree with it on every x.
std::optional<Decimal> proven_sqrt_start_general(Decimal x);

// From this e = 2s - sx up (s the scale of the root's 96-bit form, sx the scale of x), no x > 0 has its
// 4x / u^2 = 16 m 10^e (m the mantissa of x) within 65536 below an odd square j^2 with j < 2^98: no odd
// j in (sqrt(N), 2^98), N = 16 10^e, has j^2 mod N in [1, 65536] (the tests enumerate every square root
// of those residues modulo 2^(e+4) and 5^e). At e = 33 one such j exists.
inline constexpr std::uint32_t kFirstTieFreeExponent = 34;
}  // namespace sqrt_start_detail

}  // namespace kelvatro
