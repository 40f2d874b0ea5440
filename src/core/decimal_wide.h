// Internal to the decimal code: the powers of ten, a 192-bit unsigned integer wide enough for every exact
// intermediate (a 96-bit mantissa times 10^28, or two mantissas multiplied), its division by divisors
// below 2^128 in at most two quotient steps, exact removal of trailing decimal zeros, and the builder that
// creates Decimal values whose invariants the caller has already established. Not for use outside
// src/core/decimal*.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <string_view>
#include <type_traits>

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

// v * 2^96, for v below 2^96.
constexpr U192 u192_shifted_96(u128 v) {
  return U192{{0, static_cast<uint64_t>(v << 32), static_cast<uint64_t>(v >> 32)}};
}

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

// a * b (a power of ten, say) when the caller knows the product is below 2^192.
constexpr U192 u192_mul_pow10(const U192& a, u128 b) {
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const u128 p00 = static_cast<u128>(a.w[0]) * b0;
  // Each partial sum is at most (2^64 - 1)^2 + 2 * (2^64 - 1) < 2^128.
  const u128 mid1 = static_cast<u128>(a.w[1]) * b0 + static_cast<uint64_t>(p00 >> 64);
  const u128 mid2 = static_cast<u128>(a.w[0]) * b1 + static_cast<uint64_t>(mid1);
  // Only the low limb of the top column is kept: the product fits 192 bits.
  const uint64_t top =
      a.w[2] * b0 + a.w[1] * b1 + static_cast<uint64_t>(mid1 >> 64) + static_cast<uint64_t>(mid2 >> 64);
  return U192{{static_cast<uint64_t>(p00), static_cast<uint64_t>(mid2), top}};
}

// x * 10 into `out`; false when the product does not fit 192 bits.
constexpr bool u192_times_ten(const U192& x, U192& out) {
  uint64_t carry = 0;
  for (int i = 0; i < 3; ++i) {
    const u128 t = static_cast<u128>(x.w[i]) * 10 + carry;
    out.w[i] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  return carry == 0;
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

constexpr bool u192_less(const U192& a, const U192& b) {
  if (a.w[2] != b.w[2]) return a.w[2] < b.w[2];
  return u192_low(a) < u192_low(b);
}

// Number of significant bits (0 for zero).
constexpr uint32_t u128_bit_length(u128 x) {
  const uint64_t hi = static_cast<uint64_t>(x >> 64), lo = static_cast<uint64_t>(x);
  if (hi != 0) return 128 - static_cast<uint32_t>(__builtin_clzll(hi));
  return lo == 0 ? 0 : 64 - static_cast<uint32_t>(__builtin_clzll(lo));
}

constexpr uint32_t u192_bit_length(const U192& x) {
  if (x.w[2] != 0) return 192 - static_cast<uint32_t>(__builtin_clzll(x.w[2]));
  return u128_bit_length(u192_low(x));
}

// floor(bits * log10(2)) or one less: 1233 / 4096 lies just below log10(2), so 10^result <= 2^bits.
constexpr uint32_t digits_within_bits(uint32_t bits) { return bits * 1233 >> 12; }

// The digits e a quotient n / d gains at most `room` of, for n < d * 2^96 (`bound`): the most for which
// n * 10^e stays below bound, so that the truncated quotient fits 96 bits; n * 10^e goes to `scaled`. The
// estimate from the bit lengths is at most one digit short: n < 2^bn and d >= 2^(bd-1), so any e with
// 10^e <= 2^(95 + bd - bn) holds, while 10^e < 2^(97 + bd - bn) is needed.
constexpr uint32_t quotient_digits_gained(const U192& n, u128 d, const U192& bound, uint32_t room, U192& scaled) {
  const uint32_t bn = u192_bit_length(n), bd = u128_bit_length(d);
  uint32_t extra = bn <= 95 + bd ? std::min(room, digits_within_bits(95 + bd - bn)) : 0;
  scaled = extra == 0 ? n : u192_mul_pow10(n, kPow10[extra]);
  U192 next;
  while (extra < room && u192_times_ten(scaled, next) && u192_less(next, bound)) {
    scaled = next;
    ++extra;
  }
  return extra;
}

// Where a dropped remainder lies relative to half of the unit it was dropped from.
enum class Tail { BelowHalf, Half, AboveHalf };

// Whether a value with that dropped tail rounds up under half to even.
constexpr bool rounds_up(Tail tail, bool kept_is_odd) {
  return tail == Tail::AboveHalf || (tail == Tail::Half && kept_is_odd);
}

// ---- Division, the slow step of every decimal operation. A quotient below 2^128 takes two steps: two
// 128-by-64 hardware divisions for a divisor below 2^64, or for a wider divisor two multiplication steps
// through its reciprocal (Moller and Granlund, "Improved division by invariant integers", 2011: the 3-by-2
// division and its reciprocal). Callers settle beforehand that the quotient fits.

struct QuotientRemainder {
  u128 quotient;
  u128 remainder;
};

// (hi * 2^64 + lo) / d for hi < d (so the quotient fits 64 bits); the remainder goes to `rem`.
constexpr uint64_t divide_128_by_64(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
  return DecimalInline::divide_128_by_64(hi, lo, d, rem);
}

// x / d for d below 2^64, when the quotient is known to be below 2^128 (so x's top limb is below d).
constexpr QuotientRemainder divide_by_u64(const U192& x, uint64_t d) {
  uint64_t rem = 0, q_hi = 0;
  if (x.w[2] != 0 || x.w[1] >= d) {
    q_hi = divide_128_by_64(x.w[2], x.w[1], d, rem);
  } else {
    rem = x.w[1];
  }
  const uint64_t q_lo = divide_128_by_64(rem, x.w[0], d, rem);
  return {(static_cast<u128>(q_hi) << 64) | q_lo, rem};
}

// A divisor of 2^64 or more, shifted left until its top bit is set, with the reciprocal
// floor((2^192 - 1) / (d1 * 2^64 + d0)) - 2^64 of the shifted value.
struct WideDivisor {
  uint64_t d1 = 0;
  uint64_t d0 = 0;
  uint64_t reciprocal = 0;
  uint32_t shift = 0;
};

// For d >= 2^64 (d1 is then nonzero).
constexpr WideDivisor make_wide_divisor(u128 d) {
  WideDivisor w;
  w.shift = static_cast<uint32_t>(__builtin_clzll(static_cast<uint64_t>(d >> 64)));
  const u128 shifted = d << w.shift;
  w.d1 = static_cast<uint64_t>(shifted >> 64);
  w.d0 = static_cast<uint64_t>(shifted);
  // floor((2^128 - 1) / d1) - 2^64, then corrected for d0 (the paper's reciprocal_word_3by2).
  uint64_t unused = 0;
  uint64_t v = divide_128_by_64(~w.d1, ~uint64_t{0}, w.d1, unused);
  uint64_t p = w.d1 * v + w.d0;
  if (p < w.d0) {
    --v;
    if (p >= w.d1) {
      --v;
      p -= w.d1;
    }
    p -= w.d1;
  }
  const u128 t = static_cast<u128>(v) * w.d0;
  const uint64_t t1 = static_cast<uint64_t>(t >> 64), t0 = static_cast<uint64_t>(t);
  p += t1;
  if (p < t1) {
    --v;
    if (p > w.d1 || (p == w.d1 && t0 >= w.d0)) --v;
  }
  w.reciprocal = v;
  return w;
}

// One quotient limb of (u2, u1, u0) / (d1, d0) for (u2, u1) < (d1, d0); the remainder replaces `rem`.
constexpr uint64_t divide_3_by_2(uint64_t u2, uint64_t u1, uint64_t u0, const WideDivisor& w, u128& rem) {
  const u128 d = (static_cast<u128>(w.d1) << 64) | w.d0;
  const u128 estimate = static_cast<u128>(w.reciprocal) * u2 + ((static_cast<u128>(u2) << 64) | u1);
  uint64_t q = static_cast<uint64_t>(estimate >> 64);
  const uint64_t q_low = static_cast<uint64_t>(estimate);
  const uint64_t r1 = u1 - q * w.d1;
  // Modulo 2^128. The candidate q + 1 is at most one too large, and only rarely one too small.
  u128 r = ((static_cast<u128>(r1) << 64) | u0) - static_cast<u128>(w.d0) * q - d;
  ++q;
  if (static_cast<uint64_t>(r >> 64) >= q_low) {
    --q;
    r += d;
  }
  if (r >= d) [[unlikely]] {
    ++q;
    r -= d;
  }
  rem = r;
  return q;
}

// x / d for a two-limb divisor, when the quotient is known to be below 2^128.
constexpr QuotientRemainder divide_by_wide(const U192& x, const WideDivisor& w) {
  const uint32_t s = w.shift;
  // x << s over four limbs; s < 64, and s == 0 must not shift by 64.
  const uint64_t n3 = s == 0 ? 0 : x.w[2] >> (64 - s);
  const uint64_t n2 = static_cast<uint64_t>((((static_cast<u128>(x.w[2]) << 64) | x.w[1]) << s) >> 64);
  const uint64_t n1 = static_cast<uint64_t>((((static_cast<u128>(x.w[1]) << 64) | x.w[0]) << s) >> 64);
  const uint64_t n0 = x.w[0] << s;
  u128 rem = 0;
  const uint64_t q_hi = divide_3_by_2(n3, n2, n1, w, rem);
  const uint64_t q_lo = divide_3_by_2(static_cast<uint64_t>(rem >> 64), static_cast<uint64_t>(rem), n0, w, rem);
  return {(static_cast<u128>(q_hi) << 64) | q_lo, rem >> s};
}

// 10^20 .. 10^38 as two-limb divisors (entries below 20 are unused).
inline constexpr std::array<WideDivisor, 39> kPow10Wide = [] {
  std::array<WideDivisor, 39> table{};
  for (size_t k = 20; k < table.size(); ++k) table[k] = make_wide_divisor(kPow10[k]);
  return table;
}();

// x / 10^k for k <= 38, when the quotient is known to be below 2^128.
constexpr QuotientRemainder divide_by_pow10(const U192& x, uint32_t k) {
  if (k < 20) return divide_by_u64(x, static_cast<uint64_t>(kPow10[k]));
  return divide_by_wide(x, kPow10Wide[k]);
}

// ---- Division by 10^k through a precomputed reciprocal, for the quotients that fit a mantissa (below
// 2^100): what rounding a wide product or sum to 96 bits and truncating to a whole number need. With
// 2^a <= 10^k < 2^(a+1), X = floor(x / 2^a) and R = floor(2^(a+128) / 10^k), the estimate
// floor(X * R / 2^128) is never above x / 10^k's quotient and at most one below it: the dropped low bits
// of x cost less than 2^a / 10^k, at most 0.991 (at k = 28) for the k this serves, and R's truncation
// less than X / 2^128 < 2^-27, together below one. The exact remainder then settles it, so four
// independent multiplications and a compare replace two dependent division steps.

struct Pow10Reciprocal {
  u128 reciprocal = 0;  // floor(2^(shift + 128) / 10^k)
  uint32_t shift = 0;   // floor(log2(10^k))
};

// 10^20 .. 10^29 (a product of two mantissas may drop 29 digits); the entries below 20 are unused.
inline constexpr std::array<Pow10Reciprocal, 30> kPow10Reciprocals = [] {
  std::array<Pow10Reciprocal, 30> table{};
  for (size_t k = 20; k < table.size(); ++k) {
    const u128 p = kPow10[k];
    const uint32_t shift = u128_bit_length(p) - 1;
    // Long division of 2^(shift + 128) by p, a bit at a time; p is no power of two, so R < 2^128.
    u128 quotient = 0, rem = 1;
    for (uint32_t bit = 0; bit < shift + 128; ++bit) {
      rem <<= 1;
      quotient <<= 1;
      if (rem >= p) {
        rem -= p;
        quotient |= 1;
      }
    }
    table[k] = {quotient, shift};
  }
  return table;
}();

// The high 128 bits of the 256-bit product a * b.
constexpr u128 u128_mul_high(u128 a, u128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const u128 p00 = static_cast<u128>(a0) * b0, p01 = static_cast<u128>(a0) * b1;
  const u128 p10 = static_cast<u128>(a1) * b0, p11 = static_cast<u128>(a1) * b1;
  // Each column sum stays below 2^128: three terms below 2^64 and one below 2^128 - 2^65.
  const u128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
  return p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
}

// x / 10^k for k <= 29, when the quotient is known to be below 2^100. A power below 2^64 keeps the two
// hardware divisions: on the processors this runs on they match the estimate's latency and beat its
// throughput. The wider powers, where the alternative is two 3-by-2 steps, take the estimate.
constexpr QuotientRemainder divide_by_pow10_narrow(const U192& x, uint32_t k) {
  if (k < 20) return divide_by_u64(x, static_cast<uint64_t>(kPow10[k]));
  const Pow10Reciprocal& r = kPow10Reciprocals[k];
  const u128 p = kPow10[k];
  // X = x >> shift, below 2^101 by the quotient bound; shift is 66 .. 96, so x's low limb plays no part.
  const u128 big_x = ((static_cast<u128>(x.w[2]) << 64) | x.w[1]) >> (r.shift - 64);
  u128 q = u128_mul_high(big_x, r.reciprocal);
  // The remainder x - q * 10^k lies below 2 * 10^k < 2^98, so the low 128 bits of each side settle it.
  u128 rem = u192_low(x) - q * p;
  if (rem >= p) {
    ++q;
    rem -= p;
  }
  return {q, rem};
}

// x / d for a nonzero d below 2^128, when the quotient is known to be below 2^128.
constexpr QuotientRemainder divide_by(const U192& x, u128 d) {
  if ((d >> 64) == 0) return divide_by_u64(x, static_cast<uint64_t>(d));
  return divide_by_wide(x, make_wide_divisor(d));
}

// ---- Trailing zeros. m is a multiple of 10^j exactly when it is a multiple of 2^j and of 5^j, and an odd c
// divides m exactly when m times the inverse of c modulo 2^128 is at most (2^128 - 1) / c; that product is
// then the exact quotient m / c. So each test is one multiplication, and the count of binary trailing zeros
// bounds the search from above.

struct FivePower {
  u128 power = 0;    // 5^j
  u128 inverse = 0;  // power * inverse == 1 modulo 2^128
  u128 max_quotient = 0;
};

// 5^0 .. 5^28.
inline constexpr std::array<FivePower, 29> kFivePowers = [] {
  std::array<FivePower, 29> table{};
  u128 five = 1;
  for (auto& entry : table) {
    // Newton's iteration doubles the correct low bits; an odd number is its own inverse modulo 8.
    u128 inverse = five;
    for (int step = 0; step < 7; ++step) inverse *= 2 - five * inverse;
    entry = {five, inverse, ~u128{0} / five};
    five *= 5;
  }
  return table;
}();

// Removes the trailing decimal zeros of m, at most `most` (<= 28) of them; returns how many it removed.
constexpr uint32_t strip_trailing_zeros(u128& m, uint32_t most) {
  if (m == 0) return most;
  const uint64_t lo = static_cast<uint64_t>(m);
  const uint32_t twos = lo != 0 ? static_cast<uint32_t>(__builtin_ctzll(lo))
                                : 64 + static_cast<uint32_t>(__builtin_ctzll(static_cast<uint64_t>(m >> 64)));
  // Usually the first probe succeeds: a quotient gained more digits than it needed and its last needed
  // digit is odd, or it needed none.
  uint32_t j = twos < most ? twos : most;
  while (j > 0 && m * kFivePowers[j].inverse > kFivePowers[j].max_quotient) --j;
  m = (m * kFivePowers[j].inverse) >> j;
  return j;
}

// The general reader behind parse_decimal: every text it takes, digit by digit, with its rounding of
// the digits that do not fit and its seven failures. parse_decimal reads the usual stored text on a
// shorter path first and must agree with this one on every text (tests/core/decimal_test.cpp).
std::expected<Decimal, DecimalParseError> parse_decimal_digit_by_digit(std::string_view text);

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

  // The internal steps' "no value fits" result: a scale no Decimal has. A Decimal comes back in two
  // registers, where an optional<Decimal> would come back through memory and its wide reload would stall
  // on the narrow stores that wrote it, a cost the size of the arithmetic itself.
  static constexpr Decimal unfit() {
    Decimal d;
    d.scale_ = 0xff;
    return d;
  }
  static constexpr bool is_unfit(const Decimal& d) { return d.scale_ == 0xff; }
};

}  // namespace kelvatro
