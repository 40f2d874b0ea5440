// The shadow and its bound. Exact decimals: c the close, M the average (the decimal average itself, from
// simple_moving_average as the decimal path takes it), d = c - M and V* = 100 d / M. The decimal path's
// rate V = mul(div(sub(c, M), M), 100) rounds three times, each result within 1e-27 of its value
// relatively or 0.5e-28 absolutely, so |V - V*| <= 1e-25 (1 + |V*| + 1 / |M|). The doubles (u = 2^-53):
// c and M within 3u relatively from their conversion, the difference, the quotient and the product one
// rounding each: v = 100 (d / M + h) (1 + e) with |h| <= 3u S, S = (|c| + |M|) / |M|, and |e| <= 6.1u (the
// three roundings and the division by M's own error), so |v - V*| <= 100 (6.1u |d| / |M| + 3.01u S)
// <= 911 u S, since |d| / |M| <= S. The bar's bound 2048 u S + 4 u |v| + 1e-23 (1 + |v| + 1 / |M|),
// taken on the doubles, covers both with room for its own roundings. The comparisons are the rule of engine/rules.h
// over the fast kit (fast_kit.h): the rate carries the bar's bound, each threshold 4u of its double (its conversion). A
// bar that does not settle both comparisons (a rate exactly on a threshold among them) is compared with the decimal
// rate computed as the decimal path computes it, so its orders are the exact ones. The decimal path cannot fail where
// the shadow answers: every close and average stays below 1e27 (the difference cannot overflow) and |v| plus the bound
// below 1e26 (nor can the quotient or the product); a bar beyond that gives nullopt, and so does a decimal rate that
// fails.
#include "engine/fast/deviation_shadow.h"

#include <cmath>

#include "engine/decimal_ops.h"
#include "engine/fast/fast_kit.h"
#include "engine/indicators.h"
#include "engine/rules.h"

namespace kelvatro {
namespace {

// One bar's rate against the two thresholds, as the rule reads them.
struct Orders {
  Order vs_buy = Order::Unknown;
  Order vs_sell = Order::Unknown;
};

Order exact_order(const Decimal& a, const Decimal& b) {
  const auto order = a <=> b;
  return order < 0 ? Order::Below : order > 0 ? Order::Above : Order::On;
}

}  // namespace

std::optional<std::vector<Signal>> deviation_rate_shadow(std::span<const Decimal> closes, std::uint32_t period,
                                                         const Decimal& buy_threshold, const Decimal& sell_threshold) {
  const std::size_t n = closes.size();
  auto averages = simple_moving_average(closes, period);
  if (!averages) return std::nullopt;
  std::vector<Signal> out(n, Signal::Hold);
  const double buy_t = approx_by_product(buy_threshold), sell_t = approx_by_product(sell_threshold);
  const Bounded buy{buy_t, 4 * kUnit * std::fabs(buy_t)}, sell{sell_t, 4 * kUnit * std::fabs(sell_t)};
  // The factor of the decimal path, at its scale.
  const Decimal hundred = Decimal::from_u64(100);
  DecimalOps ops;
  std::optional<Orders> previous;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<Decimal>& average = (*averages)[i];
    std::optional<Orders> now;
    if (average && !average->is_zero()) {
      const double c = approx_by_product(closes[i]), m = approx_by_product(*average);
      if (!(std::fabs(c) < 1e27 && std::fabs(m) < 1e27)) return std::nullopt;
      const double v = 100 * ((c - m) / m);
      const double spread = (std::fabs(c) + std::fabs(m)) / std::fabs(m);
      const double bound =
          2048 * kUnit * spread + 4 * kUnit * std::fabs(v) + 1e-23 * (1 + std::fabs(v) + 1 / std::fabs(m));
      if (!(std::fabs(v) + bound < 1e26)) return std::nullopt;
      const Bounded rate{v, bound};
      Orders orders{FastKit::order(rate, buy), FastKit::order(rate, sell)};
      if (orders.vs_buy == Order::Unknown || orders.vs_sell == Order::Unknown) {
        const Decimal exact = ops.mul(ops.div(ops.sub(closes[i], *average), *average), hundred);
        if (ops.failed()) return std::nullopt;
        orders = {exact_order(exact, buy_threshold), exact_order(exact, sell_threshold)};
      }
      now = orders;
    }
    if (previous && now) {
      const auto signal =
          decide_by_orders(deviation_rate_rule, previous->vs_buy, now->vs_buy, previous->vs_sell, now->vs_sell);
      if (!signal) return std::nullopt;
      if (*signal != Signal::Hold) out[i] = *signal;
    }
    previous = now;
  }
  return out;
}

}  // namespace kelvatro
