// The general decimal arithmetic that the fast paths of src/core/decimal.cpp replaced, in its plainest form,
// kept as the yardstick they must match bit for bit: long division nine digits a step with 128-bit `/` and
// `%`, every exact result in 192 bits and fitted by trying one dropped-digit count after another, trailing
// zeros removed a digit at a time, text written digit by digit. Slow, and simple enough to check by
// reading. Only the public Decimal interface is used.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/decimal.h"

namespace kelvatro::reference {

using u128 = unsigned __int128;

inline constexpr u128 kLimit = u128{1} << 96;

inline u128 pow10(uint32_t n) {
  u128 p = 1;
  for (uint32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

inline Decimal make(u128 mantissa, uint32_t scale, bool negative) {
  return *Decimal::from_parts(mantissa, scale, negative);
}

// Little-endian 64-bit limbs.
struct U192 {
  uint64_t w[3] = {0, 0, 0};
};

inline U192 from(u128 v) { return U192{{static_cast<uint64_t>(v), static_cast<uint64_t>(v >> 64), 0}}; }
inline u128 low(const U192& x) { return (static_cast<u128>(x.w[1]) << 64) | x.w[0]; }

inline U192 mul(u128 a, u128 b) {
  const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
  const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
  const u128 p00 = static_cast<u128>(a0) * b0;
  const u128 mid = (p00 >> 64) + static_cast<u128>(a0) * b1 + static_cast<u128>(a1) * b0;
  const u128 top = (mid >> 64) + static_cast<u128>(a1) * b1;
  return U192{{static_cast<uint64_t>(p00), static_cast<uint64_t>(mid), static_cast<uint64_t>(top)}};
}

inline U192 add(const U192& a, const U192& b) {
  U192 r;
  u128 carry = 0;
  for (int i = 0; i < 3; ++i) {
    const u128 s = static_cast<u128>(a.w[i]) + b.w[i] + carry;
    r.w[i] = static_cast<uint64_t>(s);
    carry = s >> 64;
  }
  return r;
}

inline U192 sub(const U192& a, const U192& b) {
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

inline int compare(const U192& a, const U192& b) {
  for (int i = 2; i >= 0; --i) {
    if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
  }
  return 0;
}

inline uint64_t divmod_u64(U192& x, uint64_t d) {
  u128 rem = 0;
  for (int i = 2; i >= 0; --i) {
    const u128 cur = (rem << 64) | x.w[i];
    x.w[i] = static_cast<uint64_t>(cur / d);
    rem = cur % d;
  }
  return static_cast<uint64_t>(rem);
}

// 32 bits at a time, so that the running remainder shifted by 32 bits fits 128 bits.
inline u128 divmod_u96(U192& x, u128 d) {
  if ((d >> 64) == 0) return divmod_u64(x, static_cast<uint64_t>(d));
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

// Drops `digits` low digits (19 at a time); true when the dropped tail rounds the kept value up.
inline bool drop_digits_rounds_up(U192& x, uint32_t digits) {
  if (digits == 0) return false;
  bool lower_nonzero = false;
  while (digits > 19) {
    lower_nonzero |= divmod_u64(x, static_cast<uint64_t>(pow10(19))) != 0;
    digits -= 19;
  }
  const uint64_t top = divmod_u64(x, static_cast<uint64_t>(pow10(digits)));
  const uint64_t half = static_cast<uint64_t>(pow10(digits) / 2);
  return top > half || (top == half && (lower_nonzero || (x.w[0] & 1) != 0));
}

// The fewest dropped digits (at least min_drop, at most scale) whose rounded value fits 96 bits.
inline std::optional<Decimal> fit(const U192& x, uint32_t scale, uint32_t min_drop, bool negative) {
  for (uint32_t k = min_drop; k <= scale; ++k) {
    U192 q = x;
    if (drop_digits_rounds_up(q, k)) q = add(q, from(1));
    if (q.w[2] == 0 && low(q) < kLimit) return make(low(q), scale - k, negative);
  }
  return std::nullopt;
}

inline std::optional<Decimal> add_signed(Decimal a, Decimal b, bool b_negative) {
  const uint32_t scale = std::max(a.scale(), b.scale());
  const U192 x = mul(a.mantissa(), pow10(scale - a.scale()));
  const U192 y = mul(b.mantissa(), pow10(scale - b.scale()));
  if (a.is_negative() == b_negative) return fit(add(x, y), scale, 0, b_negative);
  if (compare(x, y) >= 0) return fit(sub(x, y), scale, 0, a.is_negative());
  return fit(sub(y, x), scale, 0, b_negative);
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
  if (auto r = fit(mul(a.mantissa(), b.mantissa()), scale, scale > 28 ? scale - 28 : 0,
                   a.is_negative() != b.is_negative())) {
    return *r;
  }
  return std::unexpected(DecimalError::MultiplicationOverflow);
}

inline std::expected<Decimal, DecimalError> checked_div(Decimal dividend, Decimal divisor) {
  if (divisor.is_zero()) return std::unexpected(DecimalError::DivisionByZero);
  const u128 d = divisor.mantissa();
  const bool negative = dividend.is_negative() != divisor.is_negative();
  const uint32_t base_scale = dividend.scale() > divisor.scale() ? dividend.scale() - divisor.scale() : 0;
  const uint32_t lift = divisor.scale() > dividend.scale() ? divisor.scale() - dividend.scale() : 0;
  U192 n = mul(dividend.mantissa(), pow10(lift));
  const u128 first_rem = divmod_u96(n, d);
  if (n.w[2] != 0 || low(n) >= kLimit) return std::unexpected(DecimalError::DivisionOverflow);
  u128 q = low(n), rem = first_rem;
  // Up to nine digits per step, fewer near 96 bits, one at a time at the very end.
  uint32_t scale = base_scale;
  while (rem != 0 && scale < 28) {
    uint32_t k = std::min<uint32_t>(9, 28 - scale);
    while (k > 1 && (q + 1) * pow10(k) > kLimit) --k;
    const u128 t = rem * pow10(k);
    const u128 next = q * pow10(k) + t / d;
    if (next >= kLimit) break;
    q = next;
    rem = t % d;
    scale += k;
    if (rem == 0) {
      for (; k > 1 && q % 10 == 0; --k) {
        q /= 10;
        --scale;
      }
    }
  }
  if (rem != 0 && (rem * 2 > d || (rem * 2 == d && (q & 1) != 0))) {
    if (q + 1 < kLimit) {
      ++q;
    } else {
      if (scale == base_scale) return std::unexpected(DecimalError::DivisionOverflow);
      const u128 last = q % 10, tail = last * d + rem, half = 5 * d;
      q /= 10;
      --scale;
      if (tail > half || (tail == half && (q & 1) != 0)) ++q;
    }
  }
  return make(q, scale, negative);
}

// -1, 0 or 1 as a is below, equal to or above b.
inline int compare(Decimal a, Decimal b) {
  if (a.is_negative() != b.is_negative()) return a.is_negative() ? -1 : 1;
  const uint32_t scale = std::max(a.scale(), b.scale());
  const int c = compare(mul(a.mantissa(), pow10(scale - a.scale())), mul(b.mantissa(), pow10(scale - b.scale())));
  return a.is_negative() ? -c : c;
}

inline Decimal normalize(Decimal value) {
  u128 m = value.mantissa();
  uint32_t scale = value.scale();
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  return make(m, scale, value.is_negative());
}

inline Decimal trunc(Decimal value) { return make(value.mantissa() / pow10(value.scale()), 0, value.is_negative()); }

inline std::optional<int64_t> to_i64(u128 magnitude, bool negative) {
  constexpr u128 kMinMagnitude = u128{1} << 63;
  if (negative) {
    if (magnitude > kMinMagnitude) return std::nullopt;
    return static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(magnitude));
  }
  if (magnitude >= kMinMagnitude) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

inline std::optional<int64_t> floor_to_i64(Decimal value) {
  const u128 p = pow10(value.scale());
  u128 q = value.mantissa() / p;
  if (value.is_negative() && value.mantissa() % p != 0) ++q;
  return to_i64(q, value.is_negative());
}

inline std::optional<int64_t> round_half_even_to_i64(Decimal value) {
  const u128 p = pow10(value.scale());
  u128 q = value.mantissa() / p;
  const u128 r = value.mantissa() % p;
  if (r * 2 > p || (r * 2 == p && (q & 1) != 0)) ++q;
  return to_i64(q, value.is_negative());
}

inline std::string to_string(Decimal value) {
  std::string digits;
  u128 m = value.mantissa();
  do {
    digits.push_back(static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  std::reverse(digits.begin(), digits.end());
  if (digits.size() <= value.scale()) digits.insert(0, value.scale() + 1 - digits.size(), '0');
  if (value.scale() > 0) digits.insert(digits.size() - value.scale(), ".");
  return (value.is_negative() ? "-" : "") + digits;
}

}  // namespace kelvatro::reference
