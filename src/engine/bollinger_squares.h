// The Bollinger window's sum of squared differences from its middle band, taken from exact running
// integer sums (sum of closes, sum of squared closes) instead of `period` decimal products per bar, for
// the windows where every one of those products is exact; the other windows are left to the per-bar
// loop, which gives every rounding and every overflow as the formula puts them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/decimal.h"

namespace kelvatro {

struct ExactSquares {
  using i128 = __int128;

  std::span<const Decimal> closes;
  std::uint32_t period = 0;
  // The largest scale among all closes, at which every close is the integer below (when `usable`).
  std::uint32_t working_scale = 0;
  bool usable = false;
  std::uint32_t bound_bits = 0;  // every |close| at the working scale is below 2^bound_bits
  // Over the current window: the closes and their squares at the working scale, and how many closes
  // carry each scale (its largest sets the scale of the sum of squares).
  i128 sum = 0;
  i128 sum_of_squares = 0;
  std::uint32_t scale_count[kDecimalMaxScale + 1] = {};
};

// Prepared for windows of `period` closes; the first window read is the one ending at period - 1.
ExactSquares start_exact_squares(std::span<const Decimal> closes, std::uint32_t period);

// Called once for each i = period-1, period, ... in order: the value the per-bar loop sums for the window
// ending at i around `middle`, sum over the window of (close - middle)^2, digit for digit and scale for
// scale, when that sum is exact by construction (each difference, square and partial sum fits unrounded);
// nullopt when the window must be summed by the per-bar loop.
std::optional<Decimal> next_exact_squares(ExactSquares& window, std::size_t i, const Decimal& middle);

}  // namespace kelvatro
