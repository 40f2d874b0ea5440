// A double-precision shadow of the deviation rate that decides the strategy's signals without a 28-digit
// division and product per bar, where a proven bound on its distance from the decimal rate shows both
// comparisons of the bar coming out the same; a bar too close to a threshold to tell takes the decimal
// rate itself. Otherwise (a value the bound does not cover, a failing average) nullopt: the decimal path
// decides.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "engine/engine_error.h"

namespace kelvatro {

// The DeviationRate signals exactly as deviation_rates(closes, period) compared with the two thresholds
// gives them (period >= 1); nullopt when the shadow cannot rule out an error of the decimal path.
std::optional<std::vector<Signal>> deviation_rate_shadow(std::span<const Decimal> closes, std::uint32_t period,
                                                         const Decimal& buy_threshold, const Decimal& sell_threshold);

}  // namespace kelvatro
