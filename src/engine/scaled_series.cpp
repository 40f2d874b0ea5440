// The integer fast paths of the generators and the bounds that make them exact. Why a comparison of two
// averages may skip their divisions: two distinct averages sum_a / p_a and sum_b / p_b of whole numbers at
// scale s differ by at least 1 / (p_a x p_b x 10^s), while each rounded quotient lies within half a unit of
// its last kept digit of the exact one. When the quotients keep more digits than that gap needs, the
// rounded values compare as the exact ones; equal exact values give equal rounded values.
#include "engine/scaled_series.h"

#include <algorithm>
#include <array>

namespace kelvatro {
namespace {

using u128 = unsigned __int128;

constexpr u128 kMantissaLimit = u128{1} << 96;

// 10^0 .. 10^28.
constexpr auto kPowers = [] {
  std::array<u128, kDecimalMaxScale + 1> table{};
  u128 p = 1;
  for (auto& entry : table) {
    entry = p;
    p *= 10;
  }
  return table;
}();

// A value at the common scale, once the column is known to fit.
std::int64_t raised(const Decimal& value, std::uint32_t scale) {
  const auto m = static_cast<std::uint64_t>(value.mantissa() * kPowers[scale - value.scale()]);
  return value.is_negative() ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
}

}  // namespace

std::optional<ColumnShape> measure_column(std::span<const DailyPrice> bars, Decimal DailyPrice::*column,
                                          std::uint64_t limit) {
  ColumnShape shape;
  for (const DailyPrice& bar : bars) shape.scale = std::max(shape.scale, (bar.*column).scale());
  // The largest magnitude a value may have at each of its own scales once raised to the common one.
  std::uint64_t bound[kDecimalMaxScale + 1];
  for (std::uint32_t scale = 0; scale <= shape.scale; ++scale) {
    bound[scale] = static_cast<std::uint64_t>((limit - 1) / kPowers[shape.scale - scale]);
  }
  for (const DailyPrice& bar : bars) {
    const Decimal& value = bar.*column;
    const u128 m = value.mantissa();
    if (m > bound[value.scale()]) return std::nullopt;
    shape.max_magnitude = std::max(shape.max_magnitude, static_cast<std::uint64_t>(m * kPowers[shape.scale - value.scale()]));
  }
  return shape;
}

std::optional<ScaledSeries> scale_column(std::span<const DailyPrice> bars, Decimal DailyPrice::*column,
                                         std::uint64_t limit) {
  const auto shape = measure_column(bars, column, limit);
  if (!shape) return std::nullopt;
  ScaledSeries out;
  out.scale = shape->scale;
  out.max_magnitude = shape->max_magnitude;
  out.values.reserve(bars.size());
  for (const DailyPrice& bar : bars) out.values.push_back(raised(bar.*column, shape->scale));
  return out;
}

std::uint32_t fewest_quotient_digits(std::uint64_t max_magnitude, std::uint32_t scale) {
  // The quotient keeps t digits when its magnitude times 10^t stays below 2^96, t at most 28.
  for (std::uint32_t t = kDecimalMaxScale; t > 0; --t) {
    const bool fits = t < scale || max_magnitude <= (kMantissaLimit - 1) / kPowers[t - scale];
    if (fits) return t - 1;
  }
  return 0;
}

std::optional<std::vector<Signal>> moving_average_cross_exact(std::span<const DailyPrice> bars,
                                                              std::uint32_t short_period, std::uint32_t long_period) {
  // Every window sum, one value over the longer window included, then stays below 2^63.
  const std::uint64_t limit = (std::uint64_t{1} << 62) / long_period;
  const auto closes = measure_column(bars, &DailyPrice::close, limit);
  if (!closes) return std::nullopt;
  const std::uint32_t scale = closes->scale;
  const std::uint32_t digits = fewest_quotient_digits(closes->max_magnitude, scale);
  if (digits < scale) return std::nullopt;
  if (static_cast<u128>(short_period) * long_period >= kPowers[digits - scale]) return std::nullopt;

  auto v = [&](std::size_t i) { return raised(bars[i].close, scale); };
  const std::size_t n = bars.size();
  std::vector<Signal> out(n, Signal::Hold);
  std::int64_t sum_short = 0, sum_long = 0;
  int previous = 0;  // the sign of S - L on the bar before
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t value = v(i);
    sum_short += value;
    sum_long += value;
    if (i >= short_period) sum_short -= v(i - short_period);
    if (i >= long_period) sum_long -= v(i - long_period);
    if (i + 1 < long_period) continue;
    const __int128 s = static_cast<__int128>(sum_short) * long_period;
    const __int128 l = static_cast<__int128>(sum_long) * short_period;
    const int current = (s > l) - (s < l);
    if (i >= long_period) {
      if (previous <= 0 && current > 0) {
        out[i] = Signal::Buy;
      } else if (previous >= 0 && current < 0) {
        out[i] = Signal::Sell;
      }
    }
    previous = current;
  }
  return out;
}

}  // namespace kelvatro
