// The two crossings between Decimal and double used by the compound growth rate and the Sharpe ratio. Both
// follow fixed recipes step by step (including their truncations) so that every build gives the same bits
// and the same digits; neither is a correctly rounded conversion, and neither may be "improved".
#include <array>
#include <bit>
#include <cmath>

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
