// The shadow and its bound. Exact decimals: M the middle band (the decimal average itself), x the
// variance (the decimal quotient itself), k the multiplier, r = sqrt(x). Where proven_sqrt_start gives a
// start for x, decimal_sqrt(x) converges, from any start it takes, on a c within 3.3 units of the last
// digit of the root's 96-bit form (sqrt_start.cpp), so |c - r| <= 1e-27 (1 + r). The width mul(k, c) and
// the bands add(M, W), sub(M, W) each round once, by at most 6.4e-29 of the value plus 0.5e-28, and
// cannot overflow while |M| + k r stays below 1e27 (the decimal range ends near 7.9e28). So each decimal
// band lies within 1e-26 (1 + k + k r + |M|) of M +/- k r. The doubles (u = 2^-53): M, x, k and each close
// within 3u from their conversion, sqrt within 2.6u, the product and the sum one rounding each: the shadow
// band lies within 5u |M| + 9u k r of M +/- k r. A zero variance makes both bands exactly M, compared
// exactly. The comparisons are the rule of engine/rules.h over the fast kit (fast_kit.h): the close
// carries 4u of its double, each band the bar's bound, and their sum is the margin of the proof above;
// a flat bar's orders are the exact ones.
#include "engine/fast/bollinger_shadow.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/bollinger_squares.h"
#include "engine/decimal_ops.h"
#include "engine/double_powers.h"
#include "engine/fast/fast_kit.h"
#include "engine/indicators.h"
#include "engine/rules.h"
#include "engine/sqrt_start.h"

namespace kelvatro {
namespace {

// One bar's close against its two bands, as the rule reads them.
struct Orders {
  Order vs_lower = Order::Unknown;
  Order vs_upper = Order::Unknown;
};

}  // namespace

namespace bollinger_shadow_detail {

// As the decimal division finds it (core/decimal.cpp, divide_terminating): 10^digits / period with
// digits the larger of the two exponents.
std::optional<PeriodFactor> period_factor(std::uint32_t period) {
  if (period == 0) return std::nullopt;
  const auto twos = static_cast<std::uint32_t>(__builtin_ctz(period));
  std::uint32_t odd = period >> twos, fives = 0;
  while (odd % 5 == 0) {
    odd /= 5;
    ++fives;
  }
  if (odd != 1 || fives > 5) return std::nullopt;
  PeriodFactor f;
  f.digits = std::max(twos, fives);
  if (f.digits > 27) return std::nullopt;
  f.factor = 1;
  for (std::uint32_t j = std::min(twos, fives); j < f.digits; ++j) f.factor *= twos > fives ? 5 : 2;
  return f;
}

}  // namespace bollinger_shadow_detail

std::optional<std::vector<Signal>> bollinger_shadow(std::span<const Decimal> closes, std::uint32_t period,
                                                    Decimal multiplier) {
  const std::size_t n = closes.size();
  if (period == 0 || multiplier.is_negative() || multiplier.is_zero()) return std::nullopt;
  ExactSquares window = start_exact_squares(closes, period);
  if (!window.usable) {
    // No window's squares are exact: the shadow answers only when there is no window, after the
    // average's own errors.
    if (n >= period || !simple_moving_average(closes, period)) return std::nullopt;
    return std::vector<Signal>(n, Signal::Hold);
  }
  std::vector<Signal> out(n, Signal::Hold);
  if (n < period) return out;  // every close below 2^50 at one scale: the average's sums cannot overflow
  const Decimal divisor = Decimal::from_u64(period);
  const auto factor = bollinger_shadow_detail::period_factor(period);
  DecimalOps ops;
  // The general division out of line and the shortcut inline: a call returning a Decimal packs it
  // through memory, and the load after those narrow stores waits (a failed store forwarding) on the path
  // to the bar's square root.
  auto general = [&](const Decimal& value) __attribute__((noinline)) { return ops.div(value, divisor); };
  auto divided = [&](const Decimal& value) __attribute__((always_inline)) {
    if (factor) {
      if (const auto q = bollinger_shadow_detail::divide_by_period(value, *factor)) return *q;
    }
    return general(value);
  };
  const double k = approx_by_product(multiplier);
  // The average's running sum as simple_moving_average keeps it: exact (below 2^75) at the largest scale
  // of the closes so far.
  using i128 = __int128;
  i128 sum = 0;
  std::uint32_t sum_scale = 0;
  auto at_sum_scale = [&](const Decimal& c) {
    const i128 v = static_cast<i128>(c.mantissa() * DecimalInline::kPow10[sum_scale - c.scale()]);
    return c.is_negative() ? -v : v;
  };
  Orders previous;
  for (std::size_t i = 0; i < n; ++i) {
    if (closes[i].scale() > sum_scale) {
      sum *= static_cast<i128>(DecimalInline::kPow10[closes[i].scale() - sum_scale]);
      sum_scale = closes[i].scale();
    }
    sum += at_sum_scale(closes[i]);
    if (i >= period) sum -= at_sum_scale(closes[i - period]);
    if (i + 1 < period) continue;
    const auto magnitude = static_cast<unsigned __int128>(sum < 0 ? -sum : sum);
    const Decimal middle = divided(DecimalInline::make(magnitude, sum_scale, sum < 0));
    // The variance as the decimal path computes it.
    const std::optional<Decimal> squares = next_exact_squares(window, i, middle);
    if (!squares) return std::nullopt;
    const Decimal variance = divided(*squares);
    if (ops.failed()) return std::nullopt;
    const bool flat = variance.is_zero();
    double width = 0;
    if (!flat) {
      if (!has_proven_sqrt_start(variance)) return std::nullopt;
      width = k * std::sqrt(approx_by_product(variance));
    }
    const double m = approx_by_product(middle);
    const double size = std::fabs(m) + width;
    if (!(size < 1e27)) return std::nullopt;
    // Apart from a flat bar, the close within 3u of itself (4u of its double) and each band within the
    // bar's bound. A flat bar's bands are both exactly the middle band, compared exactly.
    Orders now;
    if (flat) {
      const auto order = closes[i] <=> middle;
      now.vs_lower = now.vs_upper = order < 0 ? Order::Below : order > 0 ? Order::Above : Order::On;
    } else {
      const double bound = 16 * kUnit * size + 1e-26 * (1 + k + size);
      const double c = approx_by_product(closes[i]);
      const Bounded close{c, 4 * kUnit * std::fabs(c)};
      now = {FastKit::order(close, {m - width, bound}), FastKit::order(close, {m + width, bound})};
    }
    if (i >= period) {
      const auto signal =
          decide_by_orders(bollinger_bands_rule, previous.vs_lower, now.vs_lower, previous.vs_upper, now.vs_upper);
      if (!signal) return std::nullopt;
      if (*signal != Signal::Hold) out[i] = *signal;
    }
    previous = now;
  }
  return out;
}

}  // namespace kelvatro
