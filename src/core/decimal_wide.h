// Internal to the decimal code: the powers of ten, a 192-bit unsigned integer wide enough for every exact
// intermediate (a 96-bit mantissa times 10^28, or two mantissas multiplied), and the builder that creates
// Decimal values whose invariants the caller has already established. Not for use outside src/core/decimal*.
#pragma once

#include <array>
#include <cstdint>

#include "core/decimal.h"

namespace kelvatro::decimal_detail {

using u128 = unsigned __int128;

inline constexpr u128 kMantissaLimit = u128{1} << 96;

// 10^0 .. 10^38, every power that fits 128 bits.
inline constexpr std::array<u128, 39> kPow10 = [] {
  std::array<u128, 39> table{};
  u128 p = 1;
  for (auto& entry : table) {
    entry = p;
    p *= 10;
  }
  return table;
}();

// Little-endian 64-bit limbs.
struct U192 {
  uint64_t w[3] = {0, 0, 0};
};

constexpr U192 u192_from(u128 v) { return U192{{static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64), 0}}; }

constexpr bool u192_fits_u128(const U192& x) { return x.w[2] == 0; }

constexpr u128 u192_low(const U192& x) { return (static_cast<u128>(x.w[1]) << 64) | x.w[0]; }

constexpr bool u192_is_zero(const U192& x) { return (x.w[0] | x.w[1] | x.w[2]) == 0; }

// Full product of two values below 2^96 (the product stays below 2^192).
constexpr U192 u192_mul(u128 a, u128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const u128 p00 = static_cast<u128>(a0) * b0;
  // a1 and b1 are below 2^32, so the cross terms are below 2^96 and their sum cannot wrap.
  const u128 mid = (p00 >> 64) + static_cast<u128>(a0) * b1 + static_cast<u128>(a1) * b0;
  const u128 top = (mid >> 64) + static_cast<u128>(a1) * b1;
  return U192{{static_cast<uint64_t>(p00), static_cast<uint64_t>(mid), static_cast<uint64_t>(top)}};
}

constexpr U192 u192_add(const U192& a, const U192& b) {
  U192 r;
  u128 carry = 0;
  for (int i = 0; i < 3; ++i) {
    const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<uint64_t>(s);
    carry = s >> 64;
  }
  return r;
}

// a - b for a >= b.
constexpr U192 u192_sub(const U192& a, const U192& b) {
  U192 r;
  uint64_t borrow = 0;
  for (int i = 0; i < 3; ++i) {
    const uint64_t d = a.w[i] - b.w[i];
    const uint64_t next_borrow = (a.w[i] < b.w[i]) || (d < borrow);
    r.w[i] = d - borrow;
    borrow = next_borrow;
  }
  return r;
}

constexpr int u192_compare(const U192& a, const U192& b) {
  for (int i = 2; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

// x /= d in place, returning the remainder; d must be nonzero and below 2^64.
constexpr uint64_t u192_divmod_u64(U192& x, uint64_t d) {
  u128 rem = 0;
  for (int i = 2; i >= 0; --i) {
    const u128 cur = (rem << 64) | x.w[i];
    x.w[i] = static_cast<uint64_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<uint64_t>(rem);
}

// x /= d in place, returning the remainder; d must be nonzero and below 2^96. Works in 32-bit steps so that
// the running remainder (below d) shifted by 32 bits still fits 128 bits.
constexpr u128 u192_divmod_u96(U192& x, u128 d) {
  if ((d >> 64) == 0) return u192_divmod_u64(x, static_cast<uint64_t>(d));
  u128 rem = 0;
  for (int i = 2; i >= 0; --i) {
    const uint64_t hi = x.w[i] >> 32, lo = x.w[i] & 0xffffffffu;
    u128 cur = (rem << 32) | hi;
    const uint64_t q_hi = static_cast<uint64_t>(cur / d);
    rem = cur % d;
    cur = (rem << 32) | lo;
    const uint64_t q_lo = static_cast<uint64_t>(cur / d);
    rem = cur % d;
    x.w[i] = (q_hi << 32) | q_lo;
  }
  return rem;
}

// Where a dropped remainder lies relative to half of the unit it was dropped from.
enum class Tail { BelowHalf, Half, AboveHalf };

// Whether a value with that dropped tail rounds up under half to even.
constexpr bool rounds_up(Tail tail, bool kept_is_odd) {
  return tail == Tail::AboveHalf || (tail == Tail::Half && kept_is_odd);
}

// Drops the lowest `digits` decimal digits of x (x /= 10^digits) and reports the dropped tail. Works from
// the low end in chunks of at most 19 digits: only the top chunk's remainder is compared with half, the
// lower chunks only say whether anything nonzero lies below it.
constexpr Tail u192_drop_digits(U192& x, uint32_t digits) {
  bool lower_nonzero = false;
  while (digits > 19) {
    lower_nonzero |= u192_divmod_u64(x, static_cast<uint64_t>(kPow10[19])) != 0;
    digits -= 19;
  }
  if (digits == 0) return Tail::BelowHalf;  // nothing dropped
  const uint64_t top = u192_divmod_u64(x, static_cast<uint64_t>(kPow10[digits]));
  const uint64_t half = static_cast<uint64_t>(kPow10[digits] / 2);
  if (top > half) return Tail::AboveHalf;
  if (top < half) return Tail::BelowHalf;
  return lower_nonzero ? Tail::AboveHalf : Tail::Half;
}

// Number of significant bits of x (0 for zero).
constexpr uint32_t u192_bit_length(const U192& x) {
  for (int i = 2; i >= 0; --i) {
    if (x.w[i] != 0) return static_cast<uint32_t>(64 * i + 64 - __builtin_clzll(x.w[i]));
  }
  return 0;
}

}  // namespace kelvatro::decimal_detail

namespace kelvatro {

// Creates values from parts already known to satisfy the invariants (mantissa < 2^96, scale <= 28).
struct DecimalBuilder {
  static constexpr Decimal make(unsigned __int128 mantissa, uint32_t scale, bool negative) {
    Decimal d;
    d.lo_ = static_cast<uint64_t>(mantissa);
    d.hi_ = static_cast<uint32_t>(mantissa >> 64);
    d.scale_ = static_cast<uint8_t>(scale);
    d.negative_ = negative && mantissa != 0;
    return d;
  }
};

}  // namespace kelvatro
