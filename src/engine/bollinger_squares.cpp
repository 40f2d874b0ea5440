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

#include <array>
#include <bit>

namespace kelvatro {

namespace {

using i128 = ExactSquares::i128;
using u128 = unsigned __int128;

constexpr std::uint32_t kMaxWorkingScale = 14;
constexpr std::uint32_t kCloseBits = 50;
constexpr std::uint32_t kMaxPeriodBits = 24;

// 10^0 .. 10^28.
constexpr std::array<u128, kDecimalMaxScale + 1> kPow10 = [] {
  std::array<u128, kDecimalMaxScale + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

constexpr u128 pow10(std::uint32_t k) { return kPow10[k]; }

constexpr std::uint32_t bit_length(u128 v) {
  const auto hi = static_cast<std::uint64_t>(v >> 64), lo = static_cast<std::uint64_t>(v);
  return hi != 0 ? 128 - static_cast<std::uint32_t>(std::countl_zero(hi))
                 : 64 - static_cast<std::uint32_t>(std::countl_zero(lo));
}

// The close at the working scale as a signed integer; the caller has checked that it fits kCloseBits.
i128 at_working_scale(const ExactSquares& w, const Decimal& close) {
  const i128 magnitude = static_cast<i128>(close.mantissa() * pow10(w.working_scale - close.scale()));
  return close.is_negative() ? -magnitude : magnitude;
}

void enter(ExactSquares& w, const Decimal& close) {
  const i128 c = at_working_scale(w, close);
  w.sum += c;
  w.sum_of_squares += c * c;
  ++w.scale_count[close.scale()];
}

void leave(ExactSquares& w, const Decimal& close) {
  const i128 c = at_working_scale(w, close);
  w.sum -= c;
  w.sum_of_squares -= c * c;
  --w.scale_count[close.scale()];
}

}  // namespace

ExactSquares start_exact_squares(std::span<const Decimal> closes, std::uint32_t period) {
  ExactSquares w;
  w.closes = closes;
  w.period = period;
  if (period == 0 || bit_length(period) > kMaxPeriodBits) return w;
  for (const Decimal& c : closes) w.working_scale = std::max(w.working_scale, c.scale());
  if (w.working_scale > kMaxWorkingScale) return w;
  for (const Decimal& c : closes) {
    // Checked on the mantissa first so that the product below cannot wrap.
    if (bit_length(c.mantissa()) > kCloseBits) return w;
    if (bit_length(c.mantissa() * pow10(w.working_scale - c.scale())) > kCloseBits) return w;
  }
  w.usable = true;
  for (const Decimal& c : closes) {
    w.bound_bits = std::max(w.bound_bits, bit_length(c.mantissa() * pow10(w.working_scale - c.scale())));
  }
  for (std::size_t j = 0; j + 1 < period && j < closes.size(); ++j) enter(w, closes[j]);
  return w;
}

std::optional<Decimal> next_exact_squares(ExactSquares& w, std::size_t i, const Decimal& middle) {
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
