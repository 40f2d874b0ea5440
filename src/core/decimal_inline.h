// The inline detail of Decimal (core/decimal.h, which includes this file at its end; include that one):
// the fast paths of the arithmetic and the comparisons for 64-bit mantissas at nearby scales, and the
// general forms in decimal.cpp they hand the other operands to.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>

namespace kelvatro {

namespace decimal_detail {
// The general forms of the operations above, for every operand the type holds. The inline versions
// below take the common case of 64-bit mantissas at nearby scales themselves and give the rest to these;
// both must agree on every operand, digit and scale alike.
std::expected<Decimal, DecimalError> add_general(Decimal a, Decimal b);
std::expected<Decimal, DecimalError> sub_general(Decimal a, Decimal b);
std::expected<Decimal, DecimalError> mul_general(Decimal a, Decimal b);
std::expected<Decimal, DecimalError> div_general(Decimal dividend, Decimal divisor);
bool equal_general(const Decimal& a, const Decimal& b);
std::strong_ordering compare_general(const Decimal& a, const Decimal& b);
}  // namespace decimal_detail

namespace decimal_detail {
// For 5^j, j = 0..28: its inverse modulo 2^128 and the largest 128-bit quotient of a multiple of it. An m
// below 2^128 is a multiple of 5^j exactly when m * inverse (modulo 2^128) is at most that quotient, and
// the product is then m / 5^j.
struct FiveInverse {
  unsigned __int128 inverse = 0;
  unsigned __int128 max_quotient = 0;
};
inline constexpr std::array<FiveInverse, 29> kFiveInverses = [] {
  std::array<FiveInverse, 29> table{};
  unsigned __int128 five = 1;
  for (auto& entry : table) {
    // Newton's iteration doubles the correct low bits; an odd number is its own inverse modulo 8.
    unsigned __int128 inverse = five;
    for (int step = 0; step < 7; ++step) inverse *= 2 - five * inverse;
    entry = {inverse, ~static_cast<unsigned __int128>(0) / five};
    five *= 5;
  }
  return table;
}();
}  // namespace decimal_detail

// The fast paths: operands whose mantissas fit 64 bits and whose scales differ by at most 19 digits, so
// that aligning them stays within 128 bits; a result is taken only when it fits 96 bits unrounded.
struct DecimalInline {
  using u128 = unsigned __int128;

  static constexpr uint64_t kPow10[20] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull,
                                          100000000000000000ull,
                                          1000000000000000000ull,
                                          10000000000000000000ull};
  static constexpr u128 kLimit = u128{1} << 96;

  static constexpr Decimal make(u128 mantissa, uint32_t scale, bool negative) {
    Decimal d;
    d.lo_ = static_cast<uint64_t>(mantissa);
    d.hi_ = static_cast<uint32_t>(mantissa >> 64);
    d.scale_ = static_cast<uint8_t>(scale);
    d.negative_ = negative && mantissa != 0;
    return d;
  }

  // Both magnitudes at the larger scale; false when a mantissa needs more than 64 bits or the scales lie
  // more than 19 digits apart.
  static constexpr bool align(const Decimal& a, const Decimal& b, u128& x, u128& y, uint32_t& scale) {
    if ((a.hi_ | b.hi_) != 0) return false;
    x = a.lo_;
    y = b.lo_;
    scale = a.scale_;
    if (a.scale_ == b.scale_) return true;
    if (a.scale_ < b.scale_) {
      const uint32_t shift = b.scale_ - a.scale_;
      if (shift > 19) return false;
      x *= kPow10[shift];
      scale = b.scale_;
    } else {
      const uint32_t shift = a.scale_ - b.scale_;
      if (shift > 19) return false;
      y *= kPow10[shift];
    }
    return true;
  }

  // a + b with b's sign given (flipped for a subtraction); false when the general path must decide.
  static constexpr bool add(const Decimal& a, const Decimal& b, bool b_negative, Decimal& out) {
    u128 x = 0, y = 0;
    uint32_t scale = 0;
    if (!align(a, b, x, y, scale)) return false;
    // x, y < 2^64 x 10^19 < 2^128 - 2^64, and one of them is below 2^64: the sum cannot wrap.
    if (a.negative_ == b_negative) {
      const u128 sum = x + y;
      if (sum >= kLimit) return false;
      out = make(sum, scale, b_negative);
    } else if (x >= y) {
      if (x - y >= kLimit) return false;
      out = make(x - y, scale, a.negative_);
    } else {
      if (y - x >= kLimit) return false;
      out = make(y - x, scale, b_negative);
    }
    return true;
  }

  static constexpr bool mul(const Decimal& a, const Decimal& b, Decimal& out) {
    if ((a.hi_ | b.hi_) != 0) return false;
    const uint32_t scale = uint32_t{a.scale_} + b.scale_;
    const u128 product = static_cast<u128>(a.lo_) * b.lo_;
    if (scale > kDecimalMaxScale || product >= kLimit) return false;
    out = make(product, scale, a.negative_ != b.negative_);
    return true;
  }

  // Removes the trailing decimal zeros of a nonzero q, at most `most` (<= 28) of them; returns how many.
  static constexpr uint32_t strip_trailing_zeros(u128& q, uint32_t most) {
    const uint64_t lo = static_cast<uint64_t>(q);
    const uint32_t twos = lo != 0 ? static_cast<uint32_t>(__builtin_ctzll(lo))
                                  : 64 + static_cast<uint32_t>(__builtin_ctzll(static_cast<uint64_t>(q >> 64)));
    uint32_t j = twos < most ? twos : most;
    while (j > 0 && q * decimal_detail::kFiveInverses[j].inverse > decimal_detail::kFiveInverses[j].max_quotient) --j;
    q = (q * decimal_detail::kFiveInverses[j].inverse) >> j;
    return j;
  }

  // (hi * 2^64 + lo) / d for hi < d; the remainder goes to `rem`. One divq: the compiler's 128-bit `/` and
  // `%` are calls to a generic routine, one for each.
  static constexpr uint64_t divide_128_by_64(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
      uint64_t q = 0, r = 0;
      __asm__("divq %[d]" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), [d] "r"(d) : "cc");
      rem = r;
      return q;
    }
#endif
    const u128 n = (static_cast<u128>(hi) << 64) | lo;
    rem = static_cast<uint64_t>(n % d);
    return static_cast<uint64_t>(n / d);
  }

  // The quotient of the general division for a dividend that fits 64 bits at the divisor's scale and a
  // nonzero divisor within 64 bits, step for step: the base scale, the digits gained (the most, up to scale
  // 28, whose truncated quotient stays below 2^96), one division, then half to even on the remainder or, when
  // none is left, the gained zeros removed. The general path first tries a shortcut for divisors that end
  // every quotient; it yields exactly this result whenever it succeeds, being this exact quotient with its
  // gained zeros removed. False, leaving it to the general path, for a zero divisor and for a rounding that
  // carries into bit 96.
  static constexpr bool div(const Decimal& a, const Decimal& b, Decimal& out) {
    uint64_t n = 0;
    uint32_t base_scale = 0;
    if (!dividend_at_divisor_scale(a, b, n, base_scale)) return false;
    if (n == 0) {
      out = make(0, base_scale, false);
      return true;
    }
    const uint64_t d = b.lo_;
    // Small divisors that end every quotient (2^a x 5^b: 2, 4, 10, 20, 25, 50, 100, ...) are a single
    // multiplication on the general path, cheaper than the two divisions below.
    if (ends_every_quotient(d)) return false;
    const bool negative = a.negative_ != b.negative_;
    uint64_t x0 = 0, x1 = 0, x2 = 0;
    const uint32_t extra = gained_digits(n, d, kDecimalMaxScale - base_scale, x0, x1, x2);
    // x < d * 2^96, so x2 < d and each step's quotient fits 64 bits.
    uint64_t rem = 0, q_hi = 0;
    if (x2 != 0 || x1 >= d) {
      q_hi = divide_128_by_64(x2, x1, d, rem);
    } else {
      rem = x1;
    }
    const uint64_t q_lo = divide_128_by_64(rem, x0, d, rem);
    u128 q = (static_cast<u128>(q_hi) << 64) | q_lo;
    uint32_t scale = base_scale + extra;
    if (rem == 0) {
      // Exact: the gained digits past the point where the remainder first vanished are zeros.
      scale -= strip_trailing_zeros(q, extra);
    } else if (rem > d - rem || (rem == d - rem && (q & 1) != 0)) {
      if (q + 1 == kLimit) return false;
      ++q;
    }
    out = make(q, scale, negative);
    return true;
  }

  // The first steps of div for 64-bit mantissas and a nonzero divisor: the dividend's mantissa n at the
  // divisor's scale and the quotient's base scale. False when a mantissa needs more than 64 bits, the
  // divisor is zero, or the lifted dividend leaves 64 bits.
  static constexpr bool dividend_at_divisor_scale(const Decimal& a, const Decimal& b, uint64_t& n,
                                                  uint32_t& base_scale) {
    if ((a.hi_ | b.hi_) != 0 || b.lo_ == 0) return false;
    n = a.lo_;
    base_scale = 0;
    if (b.scale_ > a.scale_) {
      const uint32_t lift = b.scale_ - a.scale_;
      if (lift > 19) return false;
      const u128 lifted = static_cast<u128>(n) * kPow10[lift];
      if ((lifted >> 64) != 0) return false;
      n = static_cast<uint64_t>(lifted);
    } else {
      base_scale = a.scale_ - b.scale_;
    }
    return true;
  }

  // The digits e that div gains for a nonzero n and d, with n * 10^e left in x0..x2 (low first).
  // n < 2^64 <= d * 2^96, so the quotient at the base scale always fits, and n * 10^e stays below 2^158.
  // The most digits e (at most room) for which n * 10^e < d * 2^96, that is (n * 10^e) >> 96 < d: the
  // estimate from the bit lengths holds (n * 10^e < 2^(bn + 95 + bd - bn) <= d * 2^96) and is at most two
  // digits short. When 2n < d, n * 10^room < d * 10^28 / 2 < d * 2^96 and the search would end at the room.
  static constexpr uint32_t gained_digits(uint64_t n, uint64_t d, uint32_t room, uint64_t& x0, uint64_t& x1,
                                          uint64_t& x2) {
    if (n <= (d - 1) / 2) {
      scaled(n, room, x0, x1, x2);
      return room;
    }
    const uint32_t bn = 64 - static_cast<uint32_t>(__builtin_clzll(n));
    const uint32_t bd = 64 - static_cast<uint32_t>(__builtin_clzll(d));
    uint32_t extra = ((95 + bd - bn) * 1233) >> 12;
    if (extra > room) extra = room;
    scaled(n, extra, x0, x1, x2);
    while (extra < room) {
      uint64_t y0 = 0, y1 = 0, y2 = 0;
      scaled(n, extra + 1, y0, y1, y2);
      if (((static_cast<u128>(y2) << 32) | (y1 >> 32)) >= d) break;
      x0 = y0;
      x1 = y1;
      x2 = y2;
      ++extra;
    }
    return extra;
  }

  // d = 2^a x 5^b with b at most 5: the divisors of the common periods and amounts that the general
  // path divides by multiplying. Larger powers of five are divided here, with the same result.
  static constexpr bool ends_every_quotient(uint64_t d) {
    const uint64_t odd = d >> __builtin_ctzll(d);
    return odd == 1 || odd == 5 || odd == 25 || odd == 125 || odd == 625 || odd == 3125;
  }

  // n * 10^e for e <= 28 as three 64-bit limbs, low first.
  static constexpr void scaled(uint64_t n, uint32_t e, uint64_t& x0, uint64_t& x1, uint64_t& x2) {
    if (e <= 19) {
      const u128 p = static_cast<u128>(n) * kPow10[e];
      x0 = static_cast<uint64_t>(p);
      x1 = static_cast<uint64_t>(p >> 64);
      x2 = 0;
      return;
    }
    // 10^e = 10^19 * 10^(e - 19), and 10^19 * n < 2^128.
    const u128 p = static_cast<u128>(n) * kPow10[19];
    const uint64_t f = kPow10[e - 19];
    const u128 low = static_cast<u128>(static_cast<uint64_t>(p)) * f;
    const u128 high = static_cast<u128>(static_cast<uint64_t>(p >> 64)) * f + static_cast<uint64_t>(low >> 64);
    x0 = static_cast<uint64_t>(low);
    x1 = static_cast<uint64_t>(high);
    x2 = static_cast<uint64_t>(high >> 64);
  }

  // -1, 0 or 1 for a below, equal to or above b; 2 when the general path must decide.
  static constexpr int compare(const Decimal& a, const Decimal& b) {
    // Zero is never negative, so a sign difference alone decides.
    if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
    u128 x = 0, y = 0;
    uint32_t scale = 0;
    if (!align(a, b, x, y, scale)) return 2;
    const int magnitude = (x > y) - (x < y);
    return a.negative_ ? -magnitude : magnitude;
  }
};

inline std::expected<Decimal, DecimalError> checked_add(Decimal a, Decimal b) {
  Decimal out;
  if (DecimalInline::add(a, b, b.is_negative(), out)) return out;
  return decimal_detail::add_general(a, b);
}

inline std::expected<Decimal, DecimalError> checked_sub(Decimal a, Decimal b) {
  Decimal out;
  if (DecimalInline::add(a, b, !b.is_negative(), out)) return out;
  return decimal_detail::sub_general(a, b);
}

inline std::expected<Decimal, DecimalError> checked_mul(Decimal a, Decimal b) {
  Decimal out;
  if (DecimalInline::mul(a, b, out)) return out;
  return decimal_detail::mul_general(a, b);
}

inline std::expected<Decimal, DecimalError> checked_div(Decimal dividend, Decimal divisor) {
  Decimal out;
  if (DecimalInline::div(dividend, divisor, out)) return out;
  return decimal_detail::div_general(dividend, divisor);
}

inline bool operator==(const Decimal& a, const Decimal& b) {
  const int c = DecimalInline::compare(a, b);
  if (c != 2) return c == 0;
  return decimal_detail::equal_general(a, b);
}

inline std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  const int c = DecimalInline::compare(a, b);
  if (c != 2) return c <=> 0;
  return decimal_detail::compare_general(a, b);
}

}  // namespace kelvatro
