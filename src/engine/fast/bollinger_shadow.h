// A double-precision shadow of the Bollinger bands that decides the strategy's signals without the
// bands' decimal square roots and 28-digit comparisons, where a proven bound on its distance from the
// decimal bands shows every comparison coming out the same and exact checks show that the decimal path
// raises no error (no overflow, every square root converging). Otherwise nullopt: the decimal path decides.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "engine/engine_error.h"

namespace kelvatro {

// The BollingerBands signals exactly as bollinger_bands(closes, period, multiplier) compared with the
// closes gives them (period >= 1, multiplier > 0); nullopt when the shadow cannot prove that for every bar
// or cannot rule out an error of the decimal path.
std::optional<std::vector<Signal>> bollinger_shadow(std::span<const Decimal> closes, std::uint32_t period,
                                                    Decimal multiplier);

namespace bollinger_shadow_detail {
// For a period 2^a 5^b (b <= 5, the divisors the decimal division ends by one multiplication): the
// multiplication by 10^digits / period that gives every quotient by it.
struct PeriodFactor {
  std::uint64_t factor = 0;
  std::uint32_t digits = 0;
};
std::optional<PeriodFactor> period_factor(std::uint32_t period);
// checked_div(n, period) digit for digit and scale for scale, for n within 64 bits whose quotient fits;
// nullopt where the division itself must decide.
// As the decimal division does it: the exact quotient n 10^digits / period at scale s + digits, its
// trailing zeros removed down to the dividend's scale s; a zero dividend gives zero at that scale. Inline:
// it runs twice per bar.
// A quotient within 64 bits (the usual one) loses its zeros in 64-bit products: q is a multiple of 5^j
// exactly when q 5^-j mod 2^64 is at most (2^64 - 1) / 5^j, and that product is then q / 5^j.
struct FiveInverse64 {
  std::uint64_t inverse = 0;
  std::uint64_t max_quotient = 0;
};
inline constexpr std::array<FiveInverse64, 28> kFiveInverses64 = [] {
  std::array<FiveInverse64, 28> table{};
  std::uint64_t five = 1;  // 5^27 < 2^64
  for (auto& entry : table) {
    std::uint64_t inverse = five;  // an odd number is its own inverse modulo 8; each step doubles the bits
    for (int step = 0; step < 6; ++step) inverse *= 2 - five * inverse;
    entry = {inverse, ~std::uint64_t{0} / five};
    five *= 5;
  }
  return table;
}();
inline std::optional<Decimal> divide_by_period(const Decimal& n, PeriodFactor f) {
  const unsigned __int128 m = n.mantissa();
  if ((m >> 64) != 0) return std::nullopt;
  if (m == 0) return DecimalInline::make(0, n.scale(), false);
  if (f.digits > kDecimalMaxScale - n.scale()) return std::nullopt;
  unsigned __int128 q = m * f.factor;
  if ((q >> 64) == 0) {
    // q > 0 (m > 0, factor >= 1) and digits <= 27 (period_factor).
    const auto q64 = static_cast<std::uint64_t>(q);
    const auto twos = static_cast<std::uint32_t>(__builtin_ctzll(q64));
    std::uint32_t j = twos < f.digits ? twos : f.digits;
    while (j > 0 && q64 * kFiveInverses64[j].inverse > kFiveInverses64[j].max_quotient) --j;
    return DecimalInline::make((q64 * kFiveInverses64[j].inverse) >> j, n.scale() + f.digits - j, n.is_negative());
  }
  if (q >= DecimalInline::kLimit) return std::nullopt;
  const std::uint32_t zeros = DecimalInline::strip_trailing_zeros(q, f.digits);
  return DecimalInline::make(q, n.scale() + f.digits - zeros, n.is_negative());
}
}  // namespace bollinger_shadow_detail

}  // namespace kelvatro
