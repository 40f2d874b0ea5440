// Decimal arithmetic and comparison. Every operation computes its exact result in 128-bit integers when the
// operands allow (the common case for prices and amounts) and in 192-bit integers otherwise, then fits that
// exact result into the 96-bit mantissa once, rounding half to even on the whole dropped remainder.
#include <algorithm>
#include <bit>

#include "core/decimal.h"
#include "core/decimal_wide.h"

namespace kelvatro {

// The wide-integer helpers are this file's vocabulary.
using namespace decimal_detail;

namespace {

// A lower bound on the digits to drop from a value of `bits` significant bits before it can fit 96 bits:
// x >= 2^(bits-1) and a fitting x < 2^97 * 10^k give k > (bits - 98) * log10(2). Saves trial divisions.
uint32_t min_digits_to_fit(uint32_t bits) { return bits > 98 ? (bits - 98) * 30102 / 100000 : 0; }

// The exact magnitude x at `scale`, reduced by the fewest digits (at least min_drop, at most scale) after
// which the half-to-even rounded value fits 96 bits. nullopt when even scale 0 does not fit.
std::optional<Decimal> fit_u128(u128 x, uint32_t scale, uint32_t min_drop, bool negative) {
  if (min_drop == 0 && x < kMantissaLimit) return DecimalBuilder::make(x, scale, negative);
  const uint64_t hi = static_cast<uint64_t>(x >> 64);
  const uint32_t bits = hi != 0 ? 128 - static_cast<uint32_t>(std::countl_zero(hi))
                                : 64 - static_cast<uint32_t>(std::countl_zero(static_cast<uint64_t>(x)));
  uint32_t k = std::max({min_drop, uint32_t{1}, min_digits_to_fit(bits)});
  // Any x below 2^128 fits after 10 dropped digits and min_drop is at most 28, so k stays within kPow10.
  for (; k <= scale; ++k) {
    const u128 p = kPow10[k];
    u128 q = x / p;
    const u128 r = x % p;
    if (r * 2 > p || (r * 2 == p && (q & 1) != 0)) ++q;
    if (q < kMantissaLimit) return DecimalBuilder::make(q, scale - k, negative);
  }
  return std::nullopt;
}

std::optional<Decimal> fit_u192(const U192& x, uint32_t scale, uint32_t min_drop, bool negative) {
  if (u192_fits_u128(x)) return fit_u128(u192_low(x), scale, min_drop, negative);
  uint32_t k = std::max(min_drop, min_digits_to_fit(u192_bit_length(x)));
  for (; k <= scale; ++k) {
    U192 q = x;
    const Tail tail = u192_drop_digits(q, k);
    if (rounds_up(tail, (q.w[0] & 1) != 0)) q = u192_add(q, u192_from(1));
    if (u192_fits_u128(q) && u192_low(q) < kMantissaLimit) {
      return DecimalBuilder::make(u192_low(q), scale - k, negative);
    }
  }
  return std::nullopt;
}

// a + b where b's sign is flipped for subtraction; both operands are aligned to the larger scale first.
std::optional<Decimal> add_signed(Decimal a, Decimal b, bool b_negative) {
  const uint32_t scale = std::max(a.scale(), b.scale());
  const uint32_t shift_a = scale - a.scale(), shift_b = scale - b.scale();
  const bool a_negative = a.is_negative();
  if (shift_a <= 9 && shift_b <= 9) {
    // A 96-bit mantissa times 10^9 stays below 2^126, so the sum cannot wrap 128 bits.
    const u128 x = shift_a == 0 ? a.mantissa() : a.mantissa() * kPow10[shift_a];
    const u128 y = shift_b == 0 ? b.mantissa() : b.mantissa() * kPow10[shift_b];
    if (a_negative == b_negative) return fit_u128(x + y, scale, 0, a_negative);
    if (x >= y) return fit_u128(x - y, scale, 0, a_negative);
    return fit_u128(y - x, scale, 0, b_negative);
  }
  const U192 x = u192_mul(a.mantissa(), kPow10[shift_a]);
  const U192 y = u192_mul(b.mantissa(), kPow10[shift_b]);
  if (a_negative == b_negative) return fit_u192(u192_add(x, y), scale, 0, a_negative);
  if (u192_compare(x, y) >= 0) return fit_u192(u192_sub(x, y), scale, 0, a_negative);
  return fit_u192(u192_sub(y, x), scale, 0, b_negative);
}

// -1, 0 or 1 as |a| is below, equal to or above |b|.
int compare_magnitude(Decimal a, Decimal b) {
  u128 x = a.mantissa(), y = b.mantissa();
  if (a.scale() != b.scale()) {
    const bool raise_a = a.scale() < b.scale();
    const uint32_t shift = raise_a ? b.scale() - a.scale() : a.scale() - b.scale();
    if (shift > 9) {
      const U192 wx = raise_a ? u192_mul(x, kPow10[shift]) : u192_from(x);
      const U192 wy = raise_a ? u192_from(y) : u192_mul(y, kPow10[shift]);
      return u192_compare(wx, wy);
    }
    (raise_a ? x : y) *= kPow10[shift];
  }
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

std::optional<Decimal> Decimal::from_parts(unsigned __int128 mantissa, uint32_t scale, bool negative) {
  if (mantissa >= kMantissaLimit || scale > kDecimalMaxScale) return std::nullopt;
  return DecimalBuilder::make(mantissa, scale, negative);
}

std::string_view decimal_error_text(DecimalError error) {
  switch (error) {
    case DecimalError::AdditionOverflow: return "Addition overflowed";
    case DecimalError::SubtractionOverflow: return "Subtraction overflowed";
    case DecimalError::MultiplicationOverflow: return "Multiplication overflowed";
    case DecimalError::DivisionOverflow: return "Division overflowed";
    case DecimalError::DivisionByZero: return "Division by zero";
  }
  return "Division by zero";
}

bool operator==(const Decimal& a, const Decimal& b) {
  return a.is_negative() == b.is_negative() && compare_magnitude(a, b) == 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  // Zero is never negative, so a sign difference alone decides.
  if (a.is_negative() != b.is_negative()) {
    return a.is_negative() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  const int c = a.is_negative() ? compare_magnitude(b, a) : compare_magnitude(a, b);
  return c <=> 0;
}

Decimal negate(Decimal value) {
  return DecimalBuilder::make(value.mantissa(), value.scale(), !value.is_negative());
}

Decimal abs(Decimal value) { return DecimalBuilder::make(value.mantissa(), value.scale(), false); }

Decimal normalize(Decimal value) {
  u128 m = value.mantissa();
  uint32_t scale = value.scale();
  while (scale > 0 && m % 10 == 0) {
    m /= 10;
    --scale;
  }
  return DecimalBuilder::make(m, scale, value.is_negative());
}

std::expected<Decimal, DecimalError> checked_add(Decimal a, Decimal b) {
  if (auto r = add_signed(a, b, b.is_negative())) return *r;
  return std::unexpected(DecimalError::AdditionOverflow);
}

std::expected<Decimal, DecimalError> checked_sub(Decimal a, Decimal b) {
  if (auto r = add_signed(a, b, !b.is_negative())) return *r;
  return std::unexpected(DecimalError::SubtractionOverflow);
}

std::expected<Decimal, DecimalError> checked_mul(Decimal a, Decimal b) {
  const uint32_t scale = a.scale() + b.scale();
  const uint32_t min_drop = scale > kDecimalMaxScale ? scale - kDecimalMaxScale : 0;
  const bool negative = a.is_negative() != b.is_negative();
  const u128 x = a.mantissa(), y = b.mantissa();
  std::optional<Decimal> r;
  if ((x >> 64) == 0 && (y >> 64) == 0) {
    const u128 product = static_cast<u128>(static_cast<uint64_t>(x)) * static_cast<uint64_t>(y);
    r = fit_u128(product, scale, min_drop, negative);
  } else {
    r = fit_u192(u192_mul(x, y), scale, min_drop, negative);
  }
  if (r) return *r;
  return std::unexpected(DecimalError::MultiplicationOverflow);
}

std::expected<Decimal, DecimalError> checked_div(Decimal dividend, Decimal divisor) {
  if (divisor.is_zero()) return std::unexpected(DecimalError::DivisionByZero);
  const u128 d = divisor.mantissa();
  const bool negative = dividend.is_negative() != divisor.is_negative();
  // value = (m1 / 10^s1) / (m2 / 10^s2); at the base scale the quotient is m1 * 10^lift / m2.
  const uint32_t base_scale = dividend.scale() > divisor.scale() ? dividend.scale() - divisor.scale() : 0;
  const uint32_t lift = divisor.scale() > dividend.scale() ? divisor.scale() - dividend.scale() : 0;
  u128 q = 0, rem = 0;
  if (lift <= 9) {
    const u128 n = dividend.mantissa() * kPow10[lift];
    q = n / d;
    rem = n % d;
  } else {
    U192 n = u192_mul(dividend.mantissa(), kPow10[lift]);
    rem = u192_divmod_u96(n, d);
    if (!u192_fits_u128(n)) return std::unexpected(DecimalError::DivisionOverflow);
    q = u192_low(n);
  }
  if (q >= kMantissaLimit) return std::unexpected(DecimalError::DivisionOverflow);

  // Long division, up to nine digits per step: rem < d < 2^96, so rem * 10^9 stays within 128 bits. A step
  // only takes digits that cannot push the quotient past 96 bits; near that limit it goes a digit at a time.
  uint32_t scale = base_scale;
  while (rem != 0 && scale < kDecimalMaxScale) {
    uint32_t k = std::min<uint32_t>(9, kDecimalMaxScale - scale);
    while (k > 1 && (q + 1) * kPow10[k] > kMantissaLimit) --k;
    const u128 t = rem * kPow10[k];
    const u128 next = q * kPow10[k] + t / d;
    if (next >= kMantissaLimit) break;
    q = next;
    rem = t % d;
    scale += k;
    if (rem == 0) {
      // The division came out exact inside this step: the step's trailing zeros are not digits it needed.
      for (; k > 1 && q % 10 == 0; --k) {
        q /= 10;
        --scale;
      }
    }
  }
  if (rem != 0 && (rem * 2 > d || (rem * 2 == d && (q & 1) != 0))) {
    if (q + 1 < kMantissaLimit) {
      ++q;
    } else {
      // Rounding up overflowed: drop the last kept digit and round again from the exact value, whose tail
      // at one digit less is (last digit + rem / d) / 10.
      if (scale == base_scale) return std::unexpected(DecimalError::DivisionOverflow);
      const u128 last = q % 10, tail = last * d + rem, half = 5 * d;
      q /= 10;
      --scale;
      if (tail > half || (tail == half && (q & 1) != 0)) ++q;
    }
  }
  return DecimalBuilder::make(q, scale, negative);
}

Decimal trunc(Decimal value) {
  return DecimalBuilder::make(value.mantissa() / kPow10[value.scale()], 0, value.is_negative());
}

namespace {

// A magnitude with a sign as a signed 64-bit integer, when it fits.
std::optional<int64_t> to_i64(u128 magnitude, bool negative) {
  constexpr u128 kMinMagnitude = u128{1} << 63;
  if (negative) {
    if (magnitude > kMinMagnitude) return std::nullopt;
    return static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(magnitude));
  }
  if (magnitude >= kMinMagnitude) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

}  // namespace

std::optional<int64_t> floor_to_i64(Decimal value) {
  const u128 p = kPow10[value.scale()];
  u128 q = value.mantissa() / p;
  if (value.is_negative() && value.mantissa() % p != 0) ++q;
  return to_i64(q, value.is_negative());
}

std::optional<int64_t> round_half_even_to_i64(Decimal value) {
  const u128 p = kPow10[value.scale()];
  u128 q = value.mantissa() / p;
  const u128 r = value.mantissa() % p;
  if (r * 2 > p || (r * 2 == p && (q & 1) != 0)) ++q;
  return to_i64(q, value.is_negative());
}

}  // namespace kelvatro
