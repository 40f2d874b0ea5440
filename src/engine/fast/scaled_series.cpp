// The integer fast paths of the generators and the bounds that make them exact. Why a comparison of two
// averages may skip their divisions: two distinct averages sum_a / p_a and sum_b / p_b of whole numbers at
// scale s differ by at least 1 / (p_a x p_b x 10^s), while each rounded quotient lies within half a unit of
// its last kept digit of the exact one. When the quotients keep more digits than that gap needs, the
// rounded values compare as the exact ones; equal exact values give equal rounded values. The cross is
// then the rule of engine/rules.h over the exact kit, on the sign of each bar's S - L.
#include "engine/fast/scaled_series.h"

#include <algorithm>
#include <array>

#include "engine/rules.h"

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
  // One pass keeps the largest mantissa at each scale; the common scale and every bound follow from those
  // 29 figures, as they would from each value.
  std::array<u128, kDecimalMaxScale + 1> largest{};
  std::uint32_t seen = 0;  // bit s set: some value has scale s
  for (const DailyPrice& bar : bars) {
    const Decimal& value = bar.*column;
    const std::uint32_t s = value.scale();
    largest[s] = std::max(largest[s], value.mantissa());
    seen |= std::uint32_t{1} << s;
  }
  ColumnShape shape;
  if (seen == 0) return shape;
  shape.scale = 31 - static_cast<std::uint32_t>(__builtin_clz(seen));
  for (std::uint32_t s = 0; s <= shape.scale; ++s) {
    if ((seen >> s & 1) == 0) continue;
    // The largest magnitude a value may have at scale s once raised to the common one.
    const u128 p = kPowers[shape.scale - s];
    if (largest[s] > (limit - 1) / p) return std::nullopt;
    shape.max_magnitude = std::max(shape.max_magnitude, static_cast<std::uint64_t>(largest[s] * p));
  }
  return shape;
}

namespace {

// scale_column in one pass for the usual column, every value at the first one's scale and below the limit:
// the common scale is then that scale, each value raised by no digits is its mantissa, and the largest
// magnitude is the largest mantissa, as the two passes give them. nullopt at the first value that is not
// so, leaving the column to the two passes.
std::optional<ScaledSeries> scale_column_at_one_scale(std::span<const DailyPrice> bars, Decimal DailyPrice::*column,
                                                      std::uint64_t limit) {
  if (bars.empty()) return std::nullopt;
  ScaledSeries out;
  out.scale = (bars.front().*column).scale();
  out.values.reserve(bars.size());
  std::uint64_t largest = 0;
  for (const DailyPrice& bar : bars) {
    const Decimal& value = bar.*column;
    const u128 m = value.mantissa();
    if (value.scale() != out.scale || m >= limit) return std::nullopt;
    const auto narrow = static_cast<std::uint64_t>(m);
    largest = std::max(largest, narrow);
    out.values.push_back(value.is_negative() ? -static_cast<std::int64_t>(narrow) : static_cast<std::int64_t>(narrow));
  }
  out.max_magnitude = largest;
  return out;
}

}  // namespace

std::optional<ScaledSeries> scale_column(std::span<const DailyPrice> bars, Decimal DailyPrice::*column,
                                         std::uint64_t limit) {
  if (auto one_pass = scale_column_at_one_scale(bars, column, limit)) return one_pass;
  const auto shape = measure_column(bars, column, limit);
  if (!shape) return std::nullopt;
  ScaledSeries out;
  out.scale = shape->scale;
  out.max_magnitude = shape->max_magnitude;
  out.values.reserve(bars.size());
  for (const DailyPrice& bar : bars) out.values.push_back(raised(bar.*column, shape->scale));
  return out;
}

const std::optional<ScaledSeries>& scaled_closes(SharedCloses& shared) {
  if (!shared.scaled) shared.scaled = scale_column(shared.bars, &DailyPrice::close, std::uint64_t{1} << 62);
  return *shared.scaled;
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
  SharedCloses closes{bars, std::nullopt};
  return moving_average_cross_exact(closes, short_period, long_period);
}

std::optional<std::vector<Signal>> moving_average_cross_exact(SharedCloses& shared, std::uint32_t short_period,
                                                              std::uint32_t long_period) {
  // Every window sum, one value over the longer window included, then stays below 2^63. The closes fit
  // below this limit exactly when they fit below 2^62 and the largest of them below it.
  const std::uint64_t limit = (std::uint64_t{1} << 62) / long_period;
  const auto& closes = scaled_closes(shared);
  if (!closes || closes->max_magnitude >= limit) return std::nullopt;
  const std::uint32_t scale = closes->scale;
  const std::uint32_t digits = fewest_quotient_digits(closes->max_magnitude, scale);
  if (digits < scale) return std::nullopt;
  if (static_cast<u128>(short_period) * long_period >= kPowers[digits - scale]) return std::nullopt;

  const std::int64_t* v = closes->values.data();
  const std::size_t n = closes->values.size();
  std::vector<Signal> out(n, Signal::Hold);
  std::int64_t sum_short = 0, sum_long = 0;
  int previous = 0;  // the sign of S - L on the bar before
  // The bars before both windows are full, each step as written; after them every bar adds one value to
  // each sum and drops one (v[i] - v[j] stays within 64 bits, and integer sums do not depend on the
  // order of their terms), in the loop below.
  const std::size_t full = std::min<std::size_t>(n, std::max(short_period, long_period));
  std::size_t i = 0;
  for (; i < full; ++i) {
    const std::int64_t value = v[i];
    sum_short += value;
    sum_long += value;
    if (i >= short_period) sum_short -= v[i - short_period];
    if (i >= long_period) sum_long -= v[i - long_period];
    if (i + 1 < long_period) continue;
    const __int128 s = static_cast<__int128>(sum_short) * long_period;
    const __int128 l = static_cast<__int128>(sum_long) * short_period;
    // The exact order of S against L, as its sign.
    const int current = (s > l) - (s < l);
    if (i >= long_period) {
      // Stored only where it is not the Hold already there: most bars are.
      const Signal signal = moving_average_cross_rule(ExactKit{}, previous, current);
      if (signal != Signal::Hold) out[i] = signal;
    }
    previous = current;
  }
  // |sum_short| <= short_period * max and |sum_long| <= long_period * max, so both products stay below
  // short_period * long_period * max: in 64 bits where that is below 2^63, else in 128.
  const auto steady = [&]<class P>() {
    for (; i < n; ++i) {
      sum_short += v[i] - v[i - short_period];
      sum_long += v[i] - v[i - long_period];
      const P s = static_cast<P>(sum_short) * long_period;
      const P l = static_cast<P>(sum_long) * short_period;
      const int current = (s > l) - (s < l);
      const Signal signal = moving_average_cross_rule(ExactKit{}, previous, current);
      if (signal != Signal::Hold) out[i] = signal;
      previous = current;
    }
  };
  if (static_cast<u128>(closes->max_magnitude) * short_period * long_period < (u128{1} << 63)) {
    steady.template operator()<std::int64_t>();
  } else {
    steady.template operator()<__int128>();
  }
  return out;
}

}  // namespace kelvatro
