// Why the running form gives the per-bar loop's value exactly. The loop sums, over the window,
// mul(d, d) with d = sub(close, middle). Let T be the larger of the middle's scale and the largest close
// scale in the window, and C, M the closes and the middle as integers at scale T. When 2T <= 28 and
// R = sum (C - M)^2 is below 2^96: every |C - M| is below 2^48, so each difference is exact at its scale
// (max of the two scales, at most T); each square is exact at twice that scale (at most 28) with a
// mantissa below 2^96; every partial sum is at most R at a scale at most 2T, so it fits and is exact too;
// and an exact sum keeps the larger scale, so the total is R at scale 2T. R itself is computed as
// f^2 S2 - 2 M f S1 + p M^2 from the running sums S1, S2 at the working scale W <= T (f = 10^(T-W)), in
// 128-bit integers whose bounds are checked before each window: with |C| < 2^b, |M| < 2^(b+2) and
// bits(p) + 2b + 5 <= 126, f^2 S2 < 2^(bits(p)+2b), |2 M f S1| < 2^(bits(p)+2b+3), p M^2 < 2^(bits(p)+2b+4),
// so no partial result reaches 2^126.
#include "engine/bollinger_squares.h"

#include <algorithm>

namespace kelvatro {

namespace {

using exact_squares_detail::bit_length;
using exact_squares_detail::enter;
using exact_squares_detail::pow10;

constexpr std::uint32_t kMaxWorkingScale = 14;
constexpr std::uint32_t kCloseBits = 50;
constexpr std::uint32_t kMaxPeriodBits = 24;

}  // namespace

ExactSquares start_exact_squares(std::span<const Decimal> closes, std::uint32_t period) {
  ExactSquares w;
  w.closes = closes;
  w.period = period;
  if (period == 0 || bit_length(period) > kMaxPeriodBits) return w;
  for (const Decimal& c : closes) w.working_scale = std::max(w.working_scale, c.scale());
  if (w.working_scale > kMaxWorkingScale) return w;
  std::uint32_t bound_bits = 0;
  for (const Decimal& c : closes) {
    // Checked on the mantissa first so that the product below cannot wrap.
    if (bit_length(c.mantissa()) > kCloseBits) return w;
    bound_bits = std::max(bound_bits, bit_length(c.mantissa() * pow10(w.working_scale - c.scale())));
  }
  if (bound_bits > kCloseBits) return w;
  w.usable = true;
  w.bound_bits = bound_bits;
  for (std::size_t j = 0; j + 1 < period && j < closes.size(); ++j) enter(w, closes[j]);
  return w;
}

}  // namespace kelvatro
