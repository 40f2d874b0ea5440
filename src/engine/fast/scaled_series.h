// Price columns as whole numbers at one common scale, for the generators' integer fast paths. Sums and
// cross-multiplied comparisons of such numbers are exact, so a rule that only compares two averages can be
// decided without the rounding divisions, provided the rounding could never have changed the comparison.
// Each fast path checks that up front for the whole series and otherwise leaves it to the decimal path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "engine/engine_error.h"
#include "model/market.h"

namespace kelvatro {

struct ScaledSeries {
  std::vector<std::int64_t> values;  // value[i] x 10^scale, exactly
  std::uint32_t scale = 0;
  std::uint64_t max_magnitude = 0;  // the largest |values[i]|
};

struct ColumnShape {
  std::uint32_t scale = 0;          // the largest scale among the values
  std::uint64_t max_magnitude = 0;  // the largest |value| x 10^scale
};

// The common scale and largest magnitude of one column of the bars (close, high or low); nullopt when a
// value raised to that scale reaches `limit` in magnitude (limit <= 2^63).
std::optional<ColumnShape> measure_column(std::span<const DailyPrice> bars, Decimal DailyPrice::*column,
                                          std::uint64_t limit);

// One column's values at the common scale of measure_column; nullopt where that gives nullopt.
std::optional<ScaledSeries> scale_column(std::span<const DailyPrice> bars, Decimal DailyPrice::*column,
                                         std::uint64_t limit);

// The bars' closes at their common scale, made once on first use (scale_column with the limit 2^62), so
// that the strategies of one combination share them. Its bars must outlive it.
struct SharedCloses {
  std::span<const DailyPrice> bars;
  std::optional<std::optional<ScaledSeries>> scaled;
};

// The closes of `shared`, nullopt where a close raised to the common scale reaches 2^62.
const std::optional<ScaledSeries>& scaled_closes(SharedCloses& shared);

// The fewest fraction digits any rounded quotient of magnitude at most max_magnitude / 10^scale keeps: a
// quotient keeps as many as scale 28 and the 96-bit mantissa allow, one fewer when its rounding carries.
std::uint32_t fewest_quotient_digits(std::uint64_t max_magnitude, std::uint32_t scale);

// The signals of a moving-average cross, decided on exact running sums: S > L exactly when
// sum_short x long > sum_long x short. nullopt when the closes do not fit 64-bit sums, or when two distinct
// averages could lie closer than the rounding of their quotients (the decimal path then decides).
std::optional<std::vector<Signal>> moving_average_cross_exact(std::span<const DailyPrice> bars,
                                                              std::uint32_t short_period, std::uint32_t long_period);
std::optional<std::vector<Signal>> moving_average_cross_exact(SharedCloses& closes, std::uint32_t short_period,
                                                              std::uint32_t long_period);

}  // namespace kelvatro
