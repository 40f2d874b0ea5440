// Decimal arithmetic and comparison. Every operation computes its exact result in 128-bit integers when the
// operands allow (the common case for prices and amounts) and in 192-bit integers otherwise, then fits that
// exact result into the 96-bit mantissa once, rounding half to even on the whole dropped remainder. How
// many digits a result drops or a quotient gains is counted before dividing, so each costs one division.
#include "core/decimal.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/decimal_wide.h"

namespace kelvatro {

// The wide-integer helpers are this file's vocabulary.
using namespace decimal_detail;

namespace {

// 2^96 * 10^k for k = 0..28: x truncated by k digits stays within 96 bits exactly when x is below entry k.
constexpr std::array<U192, 29> kFitLimit = [] {
  std::array<U192, 29> table{};
  for (size_t k = 0; k < table.size(); ++k) table[k] = u192_shifted_96(kPow10[k]);
  return table;
}();

// x / 10^k rounded half to even on the whole remainder; the quotient must be below 2^96.
u128 round_dropping_digits(const U192& x, uint32_t k) {
  const auto [q, r] = divide_by_pow10_narrow(x, k);
  const u128 p = kPow10[k];
  // r < 10^k <= 10^30, so 2r cannot wrap.
  return q + ((r * 2 > p || (r * 2 == p && (q & 1) != 0)) ? 1 : 0);
}

// The exact magnitude x at `scale`, reduced by the fewest digits (at least min_drop, at most scale) after
// which the half-to-even rounded value fits 96 bits; unfit when even scale 0 does not fit.
Decimal fit(const U192& x, uint32_t scale, uint32_t min_drop, bool negative) {
  if (min_drop == 0 && u192_less(x, kFitLimit[0])) return DecimalBuilder::make(u192_low(x), scale, negative);
  // x >= 2^(bits-1) lies at or above 2^96 * 10^k for every k up to (bits - 97) * log10(2), so the search
  // starts there; x < 2^192 < 2^96 * 10^29 ends it at 29 digits at the latest.
  const uint32_t bits = u192_bit_length(x);
  uint32_t k = std::max(min_drop, bits > 97 ? digits_within_bits(bits - 97) : 0);
  while (k < kFitLimit.size() && !u192_less(x, kFitLimit[k])) ++k;
  if (k > scale) return DecimalBuilder::unfit();
  u128 q = round_dropping_digits(x, k);
  if (q == kMantissaLimit) {
    // Rounding carried into bit 96: one digit more, rounded again from the exact value.
    if (++k > scale) return DecimalBuilder::unfit();
    q = round_dropping_digits(x, k);
  }
  return DecimalBuilder::make(q, scale - k, negative);
}

Decimal fit_u128(u128 x, uint32_t scale, bool negative) {
  if (x < kMantissaLimit) return DecimalBuilder::make(x, scale, negative);
  return fit(u192_from(x), scale, 0, negative);
}

// For each bit length, the exponent of the power of five of that length (a length has at most one), or 0xff.
constexpr std::array<uint8_t, 65> kFiveExponentByBits = [] {
  std::array<uint8_t, 65> table{};
  table.fill(0xff);
  for (uint8_t b = 0; b < 28; ++b) table[u128_bit_length(kFivePowers[b].power)] = b;
  return table;
}();

// n / d when d = 2^a * 5^b divides 10^m, m = max(a, b): the quotient n * (10^m / d) at m more digits is exact,
// a product rather than a division. The long division stops where the remainder first vanishes, which is
// at those m digits less their trailing zeros. Unfit (leave it to the division) when d has another prime
// factor, when m exceeds the room left below scale 28, or when the product does not fit 96 bits. Kept out
// of line: inlined, it crowds the registers of the general division and slows every repeating quotient.
[[gnu::noinline]] Decimal divide_terminating(uint64_t n, uint64_t d, uint32_t base_scale, uint32_t room,
                                             bool negative) {
  const uint32_t twos = static_cast<uint32_t>(std::countr_zero(d));
  const uint64_t odd = d >> twos;
  const uint32_t fives = kFiveExponentByBits[u128_bit_length(odd)];
  if (fives == 0xff || kFivePowers[fives].power != odd) return DecimalBuilder::unfit();
  const uint32_t m = std::max(twos, fives);
  // 10^m / d is 5^(twos - fives) or 2^(fives - twos); both stay below 2^64 for m <= 27.
  if (m > room || m > 27) return DecimalBuilder::unfit();
  const uint64_t factor =
      twos >= fives ? static_cast<uint64_t>(kFivePowers[twos - fives].power) : uint64_t{1} << (fives - twos);
  u128 q = static_cast<u128>(n) * factor;
  if (q >= kMantissaLimit) return DecimalBuilder::unfit();
  const uint32_t zeros = strip_trailing_zeros(q, m);
  return DecimalBuilder::make(q, base_scale + m - zeros, negative);
}

// (2^127 - 1) / 10^k for k = 0..28: a mantissa no larger stays below 2^127 when raised by k digits.
constexpr std::array<u128, 29> kRaiseLimit = [] {
  std::array<u128, 29> table{};
  for (size_t k = 0; k < table.size(); ++k) table[k] = ((u128{1} << 127) - 1) / kPow10[k];
  return table;
}();

// a + b where b's sign is flipped for subtraction; both operands are aligned to the larger scale first.
Decimal add_signed(Decimal a, Decimal b, bool b_negative) {
  const uint32_t scale = std::max(a.scale(), b.scale());
  const uint32_t shift_a = scale - a.scale(), shift_b = scale - b.scale();
  const bool a_negative = a.is_negative();
  // One of the shifts is zero; the other operand is the one raised.
  const uint32_t shift = shift_a + shift_b;
  if (shift <= 9 || (shift_a == 0 ? b : a).mantissa() <= kRaiseLimit[shift]) {
    // Both aligned mantissas stay below 2^127 (a 96-bit one raised by at most 9 digits below 2^126), so
    // the sum cannot wrap 128 bits: a cash balance of many digits plus a few-digit holding, say.
    const u128 x = shift_a == 0 ? a.mantissa() : a.mantissa() * kPow10[shift_a];
    const u128 y = shift_b == 0 ? b.mantissa() : b.mantissa() * kPow10[shift_b];
    if (a_negative == b_negative) return fit_u128(x + y, scale, a_negative);
    if (x >= y) return fit_u128(x - y, scale, a_negative);
    return fit_u128(y - x, scale, b_negative);
  }
  const U192 x = u192_mul(a.mantissa(), kPow10[shift_a]);
  const U192 y = u192_mul(b.mantissa(), kPow10[shift_b]);
  if (a_negative == b_negative) return fit(u192_add(x, y), scale, 0, a_negative);
  if (u192_compare(x, y) >= 0) return fit(u192_sub(x, y), scale, 0, a_negative);
  return fit(u192_sub(y, x), scale, 0, b_negative);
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
    case DecimalError::AdditionOverflow:
      return "Addition overflowed";
    case DecimalError::SubtractionOverflow:
      return "Subtraction overflowed";
    case DecimalError::MultiplicationOverflow:
      return "Multiplication overflowed";
    case DecimalError::DivisionOverflow:
      return "Division overflowed";
    case DecimalError::DivisionByZero:
      return "Division by zero";
  }
  return "Division by zero";
}

bool decimal_detail::equal_general(const Decimal& a, const Decimal& b) {
  return a.is_negative() == b.is_negative() && compare_magnitude(a, b) == 0;
}

std::strong_ordering decimal_detail::compare_general(const Decimal& a, const Decimal& b) {
  // Zero is never negative, so a sign difference alone decides.
  if (a.is_negative() != b.is_negative()) {
    return a.is_negative() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  const int c = a.is_negative() ? compare_magnitude(b, a) : compare_magnitude(a, b);
  return c <=> 0;
}

Decimal negate(Decimal value) { return DecimalBuilder::make(value.mantissa(), value.scale(), !value.is_negative()); }

Decimal abs(Decimal value) { return DecimalBuilder::make(value.mantissa(), value.scale(), false); }

Decimal normalize(Decimal value) {
  u128 m = value.mantissa();
  const uint32_t removed = strip_trailing_zeros(m, value.scale());
  return DecimalBuilder::make(m, value.scale() - removed, value.is_negative());
}

std::expected<Decimal, DecimalError> decimal_detail::add_general(Decimal a, Decimal b) {
  const Decimal r = add_signed(a, b, b.is_negative());
  if (!DecimalBuilder::is_unfit(r)) return r;
  return std::unexpected(DecimalError::AdditionOverflow);
}

std::expected<Decimal, DecimalError> decimal_detail::sub_general(Decimal a, Decimal b) {
  const Decimal r = add_signed(a, b, !b.is_negative());
  if (!DecimalBuilder::is_unfit(r)) return r;
  return std::unexpected(DecimalError::SubtractionOverflow);
}

std::expected<Decimal, DecimalError> decimal_detail::mul_general(Decimal a, Decimal b) {
  const uint32_t scale = a.scale() + b.scale();
  const uint32_t min_drop = scale > kDecimalMaxScale ? scale - kDecimalMaxScale : 0;
  const bool negative = a.is_negative() != b.is_negative();
  const u128 x = a.mantissa(), y = b.mantissa();
  U192 product;
  if ((x >> 64) == 0 && (y >> 64) == 0) {
    const u128 p = static_cast<u128>(static_cast<uint64_t>(x)) * static_cast<uint64_t>(y);
    if (min_drop == 0 && p < kMantissaLimit) return DecimalBuilder::make(p, scale, negative);
    product = u192_from(p);
  } else {
    product = u192_mul(x, y);
  }
  const Decimal r = fit(product, scale, min_drop, negative);
  if (!DecimalBuilder::is_unfit(r)) return r;
  return std::unexpected(DecimalError::MultiplicationOverflow);
}

std::expected<Decimal, DecimalError> decimal_detail::div_general(Decimal dividend, Decimal divisor) {
  if (divisor.is_zero()) return std::unexpected(DecimalError::DivisionByZero);
  const u128 d = divisor.mantissa();
  const bool negative = dividend.is_negative() != divisor.is_negative();
  // value = (m1 / 10^s1) / (m2 / 10^s2); at the base scale the quotient is n / d with n = m1 * 10^lift.
  const uint32_t base_scale = dividend.scale() > divisor.scale() ? dividend.scale() - divisor.scale() : 0;
  const uint32_t lift = divisor.scale() > dividend.scale() ? divisor.scale() - dividend.scale() : 0;
  const U192 n =
      lift == 0 ? u192_from(dividend.mantissa()) : u192_mul_pow10(u192_from(dividend.mantissa()), kPow10[lift]);
  if (u192_is_zero(n)) return DecimalBuilder::make(0, base_scale, false);
  // The truncated quotient n * 10^e / d stays within 96 bits exactly while n * 10^e < d * 2^96.
  const U192 bound = u192_shifted_96(d);
  if (!u192_less(n, bound)) return std::unexpected(DecimalError::DivisionOverflow);
  const uint32_t room = kDecimalMaxScale - base_scale;
  // Divisors such as 1, 2, 4, 5, 20, 25 or 0.5 end every quotient and need no division at all.
  if (n.w[1] == 0 && n.w[2] == 0 && (d >> 64) == 0) {
    const Decimal r = divide_terminating(n.w[0], static_cast<uint64_t>(d), base_scale, room, negative);
    if (!DecimalBuilder::is_unfit(r)) return r;
  }

  // The quotient gains digits while a remainder is left, up to scale 28 and as far as 96 bits hold. How
  // many hold is settled before dividing, so one division yields them all.
  U192 scaled;
  const uint32_t extra = quotient_digits_gained(n, d, bound, room, scaled);
  auto [q, rem] = divide_by(scaled, d);
  uint32_t scale = base_scale + extra;
  if (rem == 0) {
    // Exact: the division would have stopped where the remainder first vanished, so the gained digits past
    // that point are zeros and come off; zeros of the base-scale quotient stay (6.0 / 2 is 3.0).
    scale -= strip_trailing_zeros(q, extra);
    return DecimalBuilder::make(q, scale, negative);
  }
  if (rem > d - rem || (rem == d - rem && (q & 1) != 0)) {
    if (q + 1 < kMantissaLimit) {
      ++q;
    } else {
      // Rounding up overflowed: drop the last kept digit and round again from the exact value, whose tail
      // at one digit less is (last digit + rem / d) / 10.
      if (extra == 0) return std::unexpected(DecimalError::DivisionOverflow);
      const u128 last = q % 10, tail = last * d + rem, half = 5 * d;
      q /= 10;
      --scale;
      if (tail > half || (tail == half && (q & 1) != 0)) ++q;
    }
  }
  return DecimalBuilder::make(q, scale, negative);
}

Decimal trunc(Decimal value) {
  const u128 q = divide_by_pow10_narrow(u192_from(value.mantissa()), value.scale()).quotient;
  return DecimalBuilder::make(q, 0, value.is_negative());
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
  auto [q, r] = divide_by_pow10_narrow(u192_from(value.mantissa()), value.scale());
  if (value.is_negative() && r != 0) ++q;
  return to_i64(q, value.is_negative());
}

std::optional<int64_t> round_half_even_to_i64(Decimal value) {
  return to_i64(round_dropping_digits(u192_from(value.mantissa()), value.scale()), value.is_negative());
}

}  // namespace kelvatro
