// The two crossings between Decimal and double used by the compound growth rate and the Sharpe ratio, and
// the Sharpe ratio's shortcut from a quotient's leading bits to the double of its rounded digits. Both
// conversions follow fixed recipes step by step (including their truncations) so that every build gives the
// same bits and the same digits; neither is a correctly rounded conversion, and neither may be "improved".
#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "core/decimal.h"
#include "core/decimal_wide.h"

namespace kelvatro {

using namespace decimal_detail;

namespace {

// The nearest double, ties to even, as the 128-bit conversion gives it, without its library call. Above
// 2^64 the top 64 bits carry every bit that rounding looks at, once any nonzero bit below them is folded
// into their lowest bit (11 bits below the last kept one, so it only settles ties); the scaling by a
// power of two afterwards is exact.
constexpr double integer_to_double(u128 x) {
  const uint64_t hi = static_cast<uint64_t>(x >> 64);
  if (hi == 0) return static_cast<double>(static_cast<uint64_t>(x));
  const int shift = 64 - std::countl_zero(hi);
  const uint64_t top = static_cast<uint64_t>(x >> shift);
  const uint64_t sticky = (x & ((u128{1} << shift) - 1)) != 0 ? 1 : 0;
  const double scale = std::bit_cast<double>(static_cast<uint64_t>(1023 + shift) << 52);  // 2^shift
  return static_cast<double>(top | sticky) * scale;
}

// 10^scale from the exact integer rather than pow(), so the result never depends on the math library.
constexpr std::array<double, kDecimalMaxScale + 1> kPow10Double = [] {
  std::array<double, kDecimalMaxScale + 1> table{};
  for (uint32_t s = 0; s < table.size(); ++s) table[s] = integer_to_double(kPow10[s]);
  return table;
}();

// Every double of magnitude 2^52 or more is a whole number, so rounding it gives it back unchanged.
constexpr double kWholeFrom = 4503599627370496.0;  // 2^52

// decimal_to_double's last steps for a value with no whole part, f being the nearest double of its
// nonzero mantissa: the whole part's 0.0 added to f / p leaves f / p unchanged.
double fraction_to_double(double f, uint32_t scale, bool negative) {
  const double p = kPow10Double[scale];
  double v = f / p;
  if (negative) v = -v;
  const double t = v * p;
  // v is +-(f / p); when t gives f back, t / p is that same division.
  if (std::fabs(t) == f) return v;
  return (std::fabs(t) >= kWholeFrom ? t : std::round(t)) / p;
}

constexpr double kUndecided = std::numeric_limits<double>::quiet_NaN();

// A nonzero x without its factors 2 and 5, in a fixed number of steps: the count of fives varies from
// one value to the next, and a loop would mispredict its exit. For an odd c, x is a multiple of c exactly
// when x * c^-1 (modulo 2^64) is at most (2^64 - 1) / c, and the product is then x / c. A 64-bit number
// has at most 27 factors 5, so dividing by 5^16, 5^8, 5^4, 5^2 and 5 where they divide removes them all.
struct FivePower {
  uint64_t inverse;
  uint64_t max_quotient;
};
constexpr FivePower five_power(int k) {
  uint64_t power = 1;
  for (int i = 0; i < k; ++i) power *= 5;
  uint64_t inverse = power;  // Newton's iteration doubles the correct low bits of an odd number's inverse
  for (int step = 0; step < 6; ++step) inverse *= 2 - power * inverse;
  return {inverse, ~uint64_t{0} / power};
}
constexpr FivePower kFivePowers[] = {five_power(16), five_power(8), five_power(4), five_power(2), five_power(1)};
// An odd x without its factors 5: x itself when 5 does not divide it (one test, the last power's), else
// the fixed steps.
constexpr uint64_t without_fives(uint64_t x) {
  if (x * kFivePowers[4].inverse > kFivePowers[4].max_quotient) return x;
  for (const FivePower& p : kFivePowers) {
    const uint64_t quotient = x * p.inverse;
    x = quotient <= p.max_quotient ? quotient : x;
  }
  return x;
}
constexpr uint64_t without_twos_and_fives(uint64_t x) { return without_fives(x >> std::countr_zero(x)); }
static_assert(without_twos_and_fives(2558400000) == 1599 && without_twos_and_fives(837369207600) == 2093423019);
static_assert(without_twos_and_fives(7450580596923828125ull) == 1 && without_twos_and_fives(uint64_t{1} << 63) == 1);
static_assert(without_twos_and_fives(~uint64_t{0}) == ~uint64_t{0} / 5 &&
              without_twos_and_fives(3 * 1490116119384765625ull) == 3);

}  // namespace

double decimal_to_double(Decimal value) {
  const u128 m = value.mantissa();
  const uint32_t scale = value.scale();
  if (scale == 0) return value.is_negative() ? -integer_to_double(m) : integer_to_double(m);
  const double p = kPow10Double[scale];
  // The split into whole and fraction: a mantissa below 10^scale is all fraction, and one within 64 bits
  // at a scale of 19 or less splits in 64-bit arithmetic; only the rest needs the wide division.
  u128 whole = 0, fraction = m;
  if (m >= kPow10[scale]) {
    if ((m >> 64) == 0 && scale <= 19) {
      const uint64_t narrow = static_cast<uint64_t>(m), power = static_cast<uint64_t>(kPow10[scale]);
      whole = narrow / power;
      fraction = narrow % power;
    } else {
      const QuotientRemainder split = divide_by_pow10(u192_from(m), scale);
      whole = split.quotient;
      fraction = split.remainder;
    }
  }
  if (whole == 0 && fraction != 0) return fraction_to_double(integer_to_double(fraction), scale, value.is_negative());
  const double f = integer_to_double(fraction);
  double v = integer_to_double(whole) + f / p;
  if (value.is_negative()) v = -v;
  if (fraction != 0) {
    const double t = v * p;
    // With no whole part, v is +-(f / p); when t gives f back, t / p is that same division.
    if (whole == 0 && std::fabs(t) == f) return v;
    v = (std::fabs(t) >= kWholeFrom ? t : std::round(t)) / p;
  }
  return v;
}

// The exact division (DecimalInline::div) forms x = n * 10^e < d * 2^96 and rounds Q = floor(x / d) half
// to even on the remainder into q, Q or Q + 1; decimal_to_double then needs only double(q), the nearest
// double of q, when q < 10^scale. This takes one of its two 64-bit divisions:
//  - Not exact. d' and n' (d and n without their factors 2 and 5) are prime to 10, so d | n * 10^e needs
//    d' | n', which 0 < n' < d' rules out: the remainder is nonzero, the scale is base + e and no zeros
//    are removed.
//  - The leading bits. With s = bits(x) - bits(d) - 63, x >> s < 2^(bits(d) + 63) <= d * 2^64, so
//    h = floor((x >> s) / d) is one division whose high word is below d, and floor(floor(x / 2^s) / d) =
//    floor(x / (2^s d)) = floor(Q / 2^s): h is Q's leading bits exactly. h >= 2^(bits(d) + 62) / d > 2^62.
//  - The double. q lies in [h * 2^s, (h + 1) * 2^s]. h has 63 or 64 bits, k = bits(h) - 53 of them below
//    the double's last mantissa bit; g, those k bits, and half = 2^(k - 1). In units of that last bit q
//    lies in [B + g / 2^k, B + (g + 1) / 2^k], B = h >> k: below B + 1/2 when g + 1 < half, above it when
//    g > half, so q rounds to B or B + 1 as h itself does, and double(q) = double(h) * 2^s. Only
//    g = half - 1 and g = half leave it open (about 1 in 500 quotients); they and every case outside these
//    premises go to the exact division.
//  - No whole part. (h + 1) * 2^s < 10^scale keeps q < 10^scale <= 10^28 < 2^96: no carry into bit 96 and
//    decimal_to_double's fraction steps alone. So does 2n < d, the usual day's change, tested first: then
//    Q = floor(n * 10^e / d) < 10^e / 2 and q <= Q + 1 < 10^e <= 10^scale (for e = 0, Q = 0 and q <= 1).
namespace {

// m without its factors 2 and 5, for a nonzero m below 2^128, with the inverses modulo 2^128 of
// decimal_wide.h: none when the odd part is no multiple of 5 (four values in five, a test worth its
// branch beside seven 128-bit steps), else in a fixed number of steps as above: 5^16 three times, then
// 5^8 .. 5, remove up to 55 fives, more than a 128-bit number holds.
constexpr u128 wide_without_twos_and_fives(u128 m) {
  const uint64_t lo = static_cast<uint64_t>(m);
  m >>= lo != 0 ? std::countr_zero(lo) : 64 + std::countr_zero(static_cast<uint64_t>(m >> 64));
  if (m * decimal_detail::kFivePowers[1].inverse > decimal_detail::kFivePowers[1].max_quotient) return m;
  for (const int j : {16, 16, 16, 8, 4, 2, 1}) {
    const u128 quotient = m * decimal_detail::kFivePowers[j].inverse;
    m = quotient <= decimal_detail::kFivePowers[j].max_quotient ? quotient : m;
  }
  return m;
}
static_assert(wide_without_twos_and_fives(decimal_detail::kPow10[38]) == 1);
static_assert(wide_without_twos_and_fives(decimal_detail::kPow10[27] * 3 * 7) == 21);
static_assert(wide_without_twos_and_fives((u128{1} << 100) * 3) == 3);

// floor(x / 2^t) for 1 <= t <= 191, when it fits 128 bits.
constexpr u128 u192_shifted_right(const U192& x, uint32_t t) {
  const u128 high = (static_cast<u128>(x.w[2]) << 64) | x.w[1];
  if (t >= 64) return high >> (t - 64);
  return (high << (64 - t)) | (x.w[0] >> t);
}

// rounded_quotient_to_double for the operands the 64-bit steps do not take: a mantissa of 64 bits or
// more, or a dividend that leaves 64 bits at the divisor's scale. The same argument with two changes.
//  - The quotient and its digits. n (the dividend's mantissa at the divisor's scale) and e are those of
//    div_general: e from quotient_digits_gained, x = n * 10^e < d * 2^96, and the rounding carries into
//    bit 96 only where the check of the last step below fails. The quotient is not exact when n >> (its
//    twos) < d' as before, d' now taken over 128 bits.
//  - The leading bits, for a divisor d of 65 bits or more. With k = bits(d) - 64, d_t = d >> k has its
//    top bit set; with s = bits(x) - bits(d) - 63 and X = x >> (s + k) (127 bits, so its high word is
//    below d_t), h = floor(X / d_t) is one division. d_t 2^k <= d < (d_t + 1) 2^k gives
//    x / (2^s d) < (X + 1) / d_t <= h + 1 and x / (2^s d) >= X / (d_t + 1) > h - h / (d_t + 1) > h - 2,
//    as h < 2^64 < 2 (d_t + 1): so H = floor(Q / 2^s) lies in [h - 2, h]. For a divisor below 2^64, h is H
//    exactly, as before.
//  - The double. q lies in [L 2^s, U 2^s] with L = h - 2 (or h) and U = h + 1. Rounding to nearest is
//    monotone and scaling by 2^s exact, so when L and U round to the same double g, every integer between
//    L 2^s and U 2^s rounds to g 2^s: double(q) = g 2^s. U 2^s < 10^scale keeps the whole part zero.
double wide_rounded_quotient_to_double(Decimal dividend, Decimal divisor) {
  const u128 d = divisor.mantissa();
  if (d == 0 || dividend.is_zero()) return kUndecided;
  const uint32_t base_scale = dividend.scale() > divisor.scale() ? dividend.scale() - divisor.scale() : 0;
  const uint32_t lift = divisor.scale() > dividend.scale() ? divisor.scale() - dividend.scale() : 0;
  const U192 n =
      lift == 0 ? u192_from(dividend.mantissa()) : u192_mul_pow10(u192_from(dividend.mantissa()), kPow10[lift]);
  const U192 bound = u192_shifted_96(d);
  if (!u192_less(n, bound) || !u192_fits_u128(n)) return kUndecided;
  // Not exact: n without its twos, or else without its fives too, below d without both.
  const u128 n_low = u192_low(n);
  const u128 prime_to_ten = wide_without_twos_and_fives(d);
  const uint64_t n_lo = static_cast<uint64_t>(n_low);
  const u128 n_odd =
      n_low >> (n_lo != 0 ? std::countr_zero(n_lo) : 64 + std::countr_zero(static_cast<uint64_t>(n_low >> 64)));
  if (n_odd >= prime_to_ten && wide_without_twos_and_fives(n_low) >= prime_to_ten) return kUndecided;
  // The digits gained: all the room when 2n < d (then n * 10^room < d * 10^28 / 2 < d * 2^96), as
  // quotient_digits_gained finds them, without its search.
  const bool below_half = n_low <= (d - 1) / 2;
  const uint32_t room = kDecimalMaxScale - base_scale;
  U192 x;
  uint32_t extra = room;
  if (!below_half) {
    extra = quotient_digits_gained(n, d, bound, room, x);
  } else {
    x = room == 0 ? n : u192_mul_pow10(n, kPow10[room]);
  }
  const uint32_t scale = base_scale + extra;
  const int bits_d = static_cast<int>(u128_bit_length(d));
  const int shift = static_cast<int>(u192_bit_length(x)) - bits_d - 63;  // at most 33, as x < d * 2^96
  if (shift < 1) return kUndecided;
  uint64_t h = 0, lower = 0;
  if (bits_d <= 64) {
    const u128 top = u192_shifted_right(x, static_cast<uint32_t>(shift));
    uint64_t rem = 0;
    h = DecimalInline::divide_128_by_64(static_cast<uint64_t>(top >> 64), static_cast<uint64_t>(top),
                                        static_cast<uint64_t>(d), rem);
    lower = h;
  } else {
    const uint32_t k = static_cast<uint32_t>(bits_d - 64);
    const uint64_t d_top = static_cast<uint64_t>(d >> k);
    const u128 top = u192_shifted_right(x, static_cast<uint32_t>(shift) + k);
    uint64_t rem = 0;
    h = DecimalInline::divide_128_by_64(static_cast<uint64_t>(top >> 64), static_cast<uint64_t>(top), d_top, rem);
    lower = h - 2;
  }
  if (h == ~uint64_t{0}) return kUndecided;
  const uint64_t upper = h + 1;
  const double g = static_cast<double>(lower);
  if (g != static_cast<double>(upper)) return kUndecided;
  // No whole part: 2n < d (as for the 64-bit steps), else the bound.
  if (!below_half && (static_cast<u128>(upper) << shift) >= kPow10[scale]) return kUndecided;
  const double power = std::bit_cast<double>(static_cast<uint64_t>(1023 + shift) << 52);  // 2^shift
  return fraction_to_double(g * power, scale, dividend.is_negative() != divisor.is_negative());
}

}  // namespace

double rounded_quotient_to_double(Decimal dividend, Decimal divisor) {
  uint64_t n = 0;
  uint32_t base_scale = 0;
  if (!DecimalInline::dividend_at_divisor_scale(dividend, divisor, n, base_scale)) {
    return wide_rounded_quotient_to_double(dividend, divisor);
  }
  if (n == 0) return kUndecided;
  const uint64_t d = static_cast<uint64_t>(divisor.mantissa());
  // DecimalInline::ends_every_quotient(d), d = 2^a 5^b with b <= 5, is d's odd part a power of five no
  // larger than 5^5: d' = 1 and odd <= 3125.
  const uint64_t odd = d >> std::countr_zero(d);
  const uint64_t prime_to_ten = without_fives(odd);
  if (prime_to_ten == 1 && odd <= 3125) return kUndecided;
  // n's twos alone go first: its factors 5 matter only when the rest is not already below d'.
  if ((n >> std::countr_zero(n)) >= prime_to_ten && without_twos_and_fives(n) >= prime_to_ten) return kUndecided;
  uint64_t x0 = 0, x1 = 0, x2 = 0;
  const uint32_t extra = DecimalInline::gained_digits(n, d, kDecimalMaxScale - base_scale, x0, x1, x2);
  const uint32_t scale = base_scale + extra;
  const int bits_x = x2 != 0 ? 128 + std::bit_width(x2) : x1 != 0 ? 64 + std::bit_width(x1) : std::bit_width(x0);
  const int shift = bits_x - std::bit_width(d) - 63;  // at most 33, as x < d * 2^96
  if (shift < 1) return kUndecided;
  const uint64_t hi = (x2 << (64 - shift)) | (x1 >> shift);
  const uint64_t lo = (x1 << (64 - shift)) | (x0 >> shift);
  uint64_t rem = 0;
  const uint64_t h = DecimalInline::divide_128_by_64(hi, lo, d, rem);
  const int below = std::bit_width(h) - 53;
  const uint64_t tail = h & ((uint64_t{1} << below) - 1);
  const uint64_t half = uint64_t{1} << (below - 1);
  if (tail == half || tail + 1 == half) return kUndecided;
  // No whole part: 2n < d, else the bound.
  if (n > (d - 1) / 2 && ((static_cast<u128>(h) + 1) << shift) >= kPow10[scale]) return kUndecided;
  const double power = std::bit_cast<double>(static_cast<uint64_t>(1023 + shift) << 52);  // 2^shift
  return fraction_to_double(static_cast<double>(h) * power, scale, dividend.is_negative() != divisor.is_negative());
}

std::optional<Decimal> decimal_from_double(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const uint64_t raw = std::bit_cast<uint64_t>(value);
  const bool negative = (raw >> 63) != 0;
  const int biased = static_cast<int>((raw >> 52) & 0x7ff);
  const uint64_t fraction_bits = raw & ((uint64_t{1} << 52) - 1);
  if (biased == 0 && fraction_bits == 0) return Decimal{};
  // value = bits * 2^exponent2, subnormals without the hidden bit and with the minimum exponent.
  const u128 bits = biased == 0 ? fraction_bits : (fraction_bits | (uint64_t{1} << 52));
  const int exponent2 = (biased == 0 ? -1022 : biased - 1023) - 52;

  // Invariant: value ~ mantissa * 10^exponent10 * 5^exponent5.
  u128 mantissa = bits;
  int exponent10 = exponent2;
  int exponent5 = -exponent2;
  while (exponent5 > 0) {
    if ((mantissa & 1) == 0) {
      mantissa >>= 1;
      ++exponent10;
    } else if (mantissa * 5 < kMantissaLimit) {
      mantissa *= 5;
    } else {
      mantissa >>= 1;  // loses the low bit: the 96-bit working mantissa keeps only the leading digits
      ++exponent10;
    }
    --exponent5;
  }
  while (exponent5 < 0) {
    if ((mantissa & (u128{1} << 95)) == 0) {
      mantissa <<= 1;
      --exponent10;
    } else if (exponent10 * 2 > -exponent5) {
      return std::nullopt;
    } else {
      mantissa /= 5;
    }
    ++exponent5;
  }
  while (exponent10 > 0) {
    mantissa *= 10;
    if (mantissa >= kMantissaLimit) return std::nullopt;
    --exponent10;
  }
  // Beyond 28 fraction digits each dropped digit rounds half up on its own.
  while (exponent10 < -static_cast<int>(kDecimalMaxScale)) {
    const u128 digit = mantissa % 10;
    mantissa /= 10;
    ++exponent10;
    if (mantissa == 0) {
      exponent10 = 0;
    } else if (digit >= 5) {
      ++mantissa;
    }
  }
  // A double carries about 16 significant digits; more would be noise of the binary expansion.
  while (exponent10 < 0 && mantissa >= (u128{1} << 52)) {
    const u128 digit = mantissa % 10;
    mantissa /= 10;
    ++exponent10;
    if (digit >= 5) ++mantissa;
  }
  while (exponent10 < 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    ++exponent10;
  }
  return DecimalBuilder::make(mantissa, static_cast<uint32_t>(-exponent10), negative);
}

}  // namespace kelvatro
