// The decimal arithmetic as its rules state it, worked out on unbounded integers (boost cpp_int) and so
// sharing nothing with the 64-, 128- and 192-bit steps of src/core/: every exact result formed whole, then
// the fewest digits dropped (rounding half to even on the whole remainder) that let it fit 96 bits; a
// quotient the most digits gained below 2^96, its gained trailing zeros removed when it is exact. The
// yardstick the library must match bit for bit. Slow, and simple enough to check by reading. Only the
// public Decimal interface is used.
#pragma once

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/decimal.h"

namespace kelvatro::reference {

using u128 = unsigned __int128;
using boost::multiprecision::cpp_int;

inline u128 pow10(uint32_t n) {
  u128 p = 1;
  for (uint32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

inline cpp_int big_pow10(uint32_t n) { return boost::multiprecision::pow(cpp_int(10), n); }

inline const cpp_int& limit() {
  static const cpp_int value = cpp_int(1) << 96;
  return value;
}

inline cpp_int big(u128 v) { return (cpp_int(static_cast<uint64_t>(v >> 64)) << 64) | static_cast<uint64_t>(v); }

inline u128 small(const cpp_int& v) {
  return (static_cast<u128>(static_cast<uint64_t>(v >> 64)) << 64) | static_cast<uint64_t>(v & UINT64_MAX);
}

// |value| as an integer of units of 10^-scale, for a scale at least the value's.
inline cpp_int units(Decimal value, uint32_t scale) { return big(value.mantissa()) * big_pow10(scale - value.scale()); }

// n / d rounded half to even on the whole remainder (n >= 0, d > 0).
inline cpp_int divide_rounded(const cpp_int& n, const cpp_int& d) {
  cpp_int q = n / d;
  const cpp_int twice_rem = 2 * (n % d);
  if (twice_rem > d || (twice_rem == d && (q & 1) != 0)) ++q;
  return q;
}

inline Decimal make(const cpp_int& magnitude, uint32_t scale, bool negative) {
  return *Decimal::from_parts(small(magnitude), scale, negative);
}

// The exact magnitude `x` at `scale` with the fewest dropped digits (at least min_drop, at most scale)
// whose rounded value fits 96 bits.
inline std::optional<Decimal> fit(const cpp_int& x, uint32_t scale, uint32_t min_drop, bool negative) {
  for (uint32_t k = min_drop; k <= scale; ++k) {
    const cpp_int q = divide_rounded(x, big_pow10(k));
    if (q < limit()) return make(q, scale - k, negative);
  }
  return std::nullopt;
}

// a + b with b's sign taken as `b_negative`, at the larger scale.
inline std::optional<Decimal> add_signed(Decimal a, Decimal b, bool b_negative) {
  const uint32_t scale = std::max(a.scale(), b.scale());
  cpp_int x = units(a, scale), y = units(b, scale);
  if (a.is_negative()) x = -x;
  if (b_negative) y = -y;
  const cpp_int sum = x + y;
  return fit(sum < 0 ? cpp_int(-sum) : sum, scale, 0, sum < 0);
}

inline std::expected<Decimal, DecimalError> checked_add(Decimal a, Decimal b) {
  if (auto r = add_signed(a, b, b.is_negative())) return *r;
  return std::unexpected(DecimalError::AdditionOverflow);
}

inline std::expected<Decimal, DecimalError> checked_sub(Decimal a, Decimal b) {
  if (auto r = add_signed(a, b, !b.is_negative())) return *r;
  return std::unexpected(DecimalError::SubtractionOverflow);
}

inline std::expected<Decimal, DecimalError> checked_mul(Decimal a, Decimal b) {
  const uint32_t scale = a.scale() + b.scale();
  if (auto r = fit(big(a.mantissa()) * big(b.mantissa()), scale, scale > 28 ? scale - 28 : 0,
                   a.is_negative() != b.is_negative())) {
    return *r;
  }
  return std::unexpected(DecimalError::MultiplicationOverflow);
}

// The quotient at the dividend's scale less the divisor's (at least 0), gaining the most digits (up to
// scale 28) whose truncated quotient stays below 2^96; exact, its gained trailing zeros removed; else
// rounded half to even, and when that rounding reaches 2^96, one gained digit fewer, rounded again.
inline std::expected<Decimal, DecimalError> checked_div(Decimal dividend, Decimal divisor) {
  if (divisor.is_zero()) return std::unexpected(DecimalError::DivisionByZero);
  const bool negative = dividend.is_negative() != divisor.is_negative();
  const uint32_t base_scale = dividend.scale() > divisor.scale() ? dividend.scale() - divisor.scale() : 0;
  const cpp_int n = units(dividend, std::max(dividend.scale(), divisor.scale()));
  const cpp_int d = big(divisor.mantissa());
  if (n / d >= limit()) return std::unexpected(DecimalError::DivisionOverflow);
  uint32_t gained = 0;
  while (base_scale + gained < 28 && n * big_pow10(gained + 1) / d < limit()) ++gained;
  cpp_int q = n * big_pow10(gained) / d;
  if (q * d == n * big_pow10(gained)) {
    while (gained > 0 && q % 10 == 0) {
      q /= 10;
      --gained;
    }
    return make(q, base_scale + gained, negative);
  }
  q = divide_rounded(n * big_pow10(gained), d);
  if (q >= limit()) {
    if (gained == 0) return std::unexpected(DecimalError::DivisionOverflow);
    --gained;
    q = divide_rounded(n * big_pow10(gained), d);
  }
  return make(q, base_scale + gained, negative);
}

// -1, 0 or 1 as a is below, equal to or above b.
inline int compare(Decimal a, Decimal b) {
  const uint32_t scale = std::max(a.scale(), b.scale());
  cpp_int x = units(a, scale), y = units(b, scale);
  if (a.is_negative()) x = -x;
  if (b.is_negative()) y = -y;
  return x < y ? -1 : x > y ? 1 : 0;
}

inline Decimal normalize(Decimal value) {
  cpp_int m = big(value.mantissa());
  uint32_t scale = value.scale();
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  return make(m, scale, value.is_negative());
}

inline Decimal trunc(Decimal value) {
  return make(big(value.mantissa()) / big_pow10(value.scale()), 0, value.is_negative());
}

inline std::optional<int64_t> to_i64(const cpp_int& magnitude, bool negative) {
  const cpp_int value = negative ? cpp_int(-magnitude) : magnitude;
  if (value < INT64_MIN || value > INT64_MAX) return std::nullopt;
  return static_cast<int64_t>(value);
}

inline std::optional<int64_t> floor_to_i64(Decimal value) {
  const cpp_int p = big_pow10(value.scale());
  const cpp_int m = big(value.mantissa());
  cpp_int q = m / p;
  if (value.is_negative() && m % p != 0) ++q;
  return to_i64(q, value.is_negative());
}

inline std::optional<int64_t> round_half_even_to_i64(Decimal value) {
  return to_i64(divide_rounded(big(value.mantissa()), big_pow10(value.scale())), value.is_negative());
}

inline std::string to_string(Decimal value) {
  std::string digits = big(value.mantissa()).str();
  if (digits.size() <= value.scale()) digits.insert(0, value.scale() + 1 - digits.size(), '0');
  if (value.scale() > 0) digits.insert(digits.size() - value.scale(), ".");
  return (value.is_negative() ? "-" : "") + digits;
}

}  // namespace kelvatro::reference
