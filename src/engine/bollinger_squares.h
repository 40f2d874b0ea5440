// The Bollinger window's sum of squared differences from its middle band, taken from exact running
// integer sums (sum of closes, sum of squared closes) instead of `period` decimal products per bar, for
// the windows where every one of those products is exact; the other windows are left to the per-bar
// loop, which gives every rounding and every overflow as the formula puts them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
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

namespace exact_squares_detail {

// 10^0 .. 10^28.
inline constexpr std::array<unsigned __int128, kDecimalMaxScale + 1> kPow10 = [] {
  std::array<unsigned __int128, kDecimalMaxScale + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr unsigned __int128 pow10(std::uint32_t k) { return kPow10[k]; }

constexpr std::uint32_t bit_length(unsigned __int128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64), lo = static_cast<std::uint64_t>(v);
  return hi != 0 ? 128 - static_cast<std::uint32_t>(std::countl_zero(hi))
                 : 64 - static_cast<std::uint32_t>(std::countl_zero(lo));
}

// The close at the working scale as a signed integer; the caller has checked that it fits kCloseBits.
inline ExactSquares::i128 at_working_scale(const ExactSquares& w, const Decimal& close) {
  const auto magnitude = static_cast<ExactSquares::i128>(close.mantissa() * pow10(w.working_scale - close.scale()));
  return close.is_negative() ? -magnitude : magnitude;
}

inline void enter(ExactSquares& w, const Decimal& close) {
  const ExactSquares::i128 c = at_working_scale(w, close);
  w.sum += c;
  w.sum_of_squares += c * c;
  ++w.scale_count[close.scale()];
}

inline void leave(ExactSquares& w, const Decimal& close) {
  const ExactSquares::i128 c = at_working_scale(w, close);
  w.sum -= c;
  w.sum_of_squares -= c * c;
  --w.scale_count[close.scale()];
}
}  // namespace exact_squares_detail

// Called once for each i = period-1, period, ... in order: the value the per-bar loop sums for the window
// ending at i around `middle`, sum over the window of (close - middle)^2, digit for digit and scale for
// scale, when that sum is exact by construction (each difference, square and partial sum fits unrounded);
// nullopt when the window must be summed by the per-bar loop.
// Inline, with its helpers: it runs once per bar. Why the running form is exact: bollinger_squares.cpp.
inline std::optional<Decimal> next_exact_squares(ExactSquares& w, std::size_t i, const Decimal& middle) {
  using namespace exact_squares_detail;
  using i128 = ExactSquares::i128;
  using u128 = unsigned __int128;
  if (!w.usable) return std::nullopt;
  enter(w, w.closes[i]);
  if (i >= w.period) leave(w, w.closes[i - w.period]);
  // No close has a scale above the working scale, and the window holds at least the close just entered.
  std::uint32_t largest_close_scale = w.working_scale;
  while (w.scale_count[largest_close_scale] == 0) --largest_close_scale;
  const std::uint32_t t = std::max(middle.scale(), largest_close_scale);
  if (t < w.working_scale || 2 * t > kDecimalMaxScale) return std::nullopt;
  const u128 f = pow10(t - w.working_scale);
  const std::uint32_t b = w.bound_bits + bit_length(f);
  const u128 lift = pow10(t - middle.scale());
  if (bit_length(middle.mantissa()) + bit_length(lift) > b + 2) return std::nullopt;
  if (bit_length(w.period) + 2 * b + 5 > 126) return std::nullopt;
  const i128 m_magnitude = static_cast<i128>(middle.mantissa() * lift);
  const i128 m = middle.is_negative() ? -m_magnitude : m_magnitude;
  const i128 fi = static_cast<i128>(f);
  const i128 r = fi * fi * w.sum_of_squares + static_cast<i128>(w.period) * m * m - 2 * m * (fi * w.sum);
  if (r < 0 || static_cast<u128>(r) >= (u128{1} << 96)) return std::nullopt;
  return DecimalInline::make(static_cast<u128>(r), 2 * t, false);  // below 2^96 and 2t <= 28, checked above
}

}  // namespace kelvatro
