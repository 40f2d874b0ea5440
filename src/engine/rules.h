// Each crossing strategy's Buy and Sell rule, written once, over a comparison kit. A rule reads the
// orders of the value pairs it names (r0_vs_oversold: bar i-1's RSI against the oversold threshold) and
// combines them; the kit says what an order is. The exact kit below takes the exact orders (a <=> b of
// Decimals, or of whole numbers that order as they do) and the rule gives the bar's Signal; the fast kit
// (fast/fast_kit.h) takes orders that may be Unknown, settled from doubles known only within a bound, and
// the rule gives the Signal, or nullopt where an order that matters is Unknown. The generators and every
// fast path call these same rules, so a rule edited here changes every run. x0 is bar i-1's value, x1
// bar i's; Buy is tested before Sell. A caller may carry bar i's orders over to the next bar as its i-1's.
#pragma once

#include <compare>

#include "engine/engine_error.h"

namespace kelvatro {

// A rule is a function object called with the kit first: rule(ExactKit{}, orders...). Inlined into the
// bar loops that call it: a call per bar would cost more than the rule.
#define KELVATRO_RULE __attribute__((always_inline))

// Exact orders: a std::strong_ordering, or an int whose sign is the order (below zero: the first value
// is below the second).
struct ExactKit {
  template <class O>
  [[gnu::always_inline]] static constexpr bool below(O o) {
    return o < 0;
  }
  template <class O>
  [[gnu::always_inline]] static constexpr bool at_most(O o) {
    return o <= 0;
  }
  template <class O>
  [[gnu::always_inline]] static constexpr bool above(O o) {
    return o > 0;
  }
  template <class O>
  [[gnu::always_inline]] static constexpr bool at_least(O o) {
    return o >= 0;
  }
  [[gnu::always_inline]] static constexpr bool both(bool a, bool b) { return a && b; }
  [[gnu::always_inline]] static constexpr Signal decide(bool buy, bool sell) {
    return buy ? Signal::Buy : sell ? Signal::Sell : Signal::Hold;
  }
};

// MovingAverageCross, S the short and L the long average: Buy where S crosses above L (from at or below),
// Sell where it crosses below (from at or above).
inline constexpr auto moving_average_cross_rule = [](auto kit, auto s0_vs_l0, auto s1_vs_l1) KELVATRO_RULE {
  using Kit = decltype(kit);
  return Kit::decide(Kit::both(Kit::at_most(s0_vs_l0), Kit::above(s1_vs_l1)),
                     Kit::both(Kit::at_least(s0_vs_l0), Kit::below(s1_vs_l1)));
};

// RsiReversal, R the RSI: Buy where R rises through oversold (from at or below to above), Sell where it
// falls through overbought (from strictly above to strictly below).
inline constexpr auto rsi_reversal_rule = [](auto kit, auto r0_vs_oversold, auto r1_vs_oversold, auto r0_vs_overbought,
                                             auto r1_vs_overbought) KELVATRO_RULE {
  using Kit = decltype(kit);
  return Kit::decide(Kit::both(Kit::at_most(r0_vs_oversold), Kit::above(r1_vs_oversold)),
                     Kit::both(Kit::above(r0_vs_overbought), Kit::below(r1_vs_overbought)));
};

// BollingerBands, reversion: Buy where the close falls from above the lower band to on or below it, Sell
// where it rises from below the upper band to on or above it.
inline constexpr auto bollinger_bands_rule = [](auto kit, auto close0_vs_lower0, auto close1_vs_lower1,
                                                auto close0_vs_upper0, auto close1_vs_upper1) KELVATRO_RULE {
  using Kit = decltype(kit);
  return Kit::decide(Kit::both(Kit::above(close0_vs_lower0), Kit::at_most(close1_vs_lower1)),
                     Kit::both(Kit::below(close0_vs_upper0), Kit::at_least(close1_vs_upper1)));
};

// DeviationRate, V the percentage off the average: Buy where V falls from above the buy threshold to at
// or below it, Sell where it rises from below the sell threshold to at or above it.
inline constexpr auto deviation_rate_rule = [](auto kit, auto v0_vs_buy, auto v1_vs_buy, auto v0_vs_sell,
                                               auto v1_vs_sell) KELVATRO_RULE {
  using Kit = decltype(kit);
  return Kit::decide(Kit::both(Kit::above(v0_vs_buy), Kit::at_most(v1_vs_buy)),
                     Kit::both(Kit::below(v0_vs_sell), Kit::at_least(v1_vs_sell)));
};

// Macd, G the histogram: Buy where G turns positive (from at or below zero), Sell where it turns negative
// (from at or above zero).
inline constexpr auto macd_rule = [](auto kit, auto g0_vs_zero, auto g1_vs_zero) KELVATRO_RULE {
  using Kit = decltype(kit);
  return Kit::decide(Kit::both(Kit::at_most(g0_vs_zero), Kit::above(g1_vs_zero)),
                     Kit::both(Kit::at_least(g0_vs_zero), Kit::below(g1_vs_zero)));
};

// Stochastic, K = %K and D = %D: Buy where K crosses above D with both of bar i-1 below oversold, Sell
// where K crosses below D with both of bar i-1 above overbought.
inline constexpr auto stochastic_rule = [](auto kit, auto k0_vs_d0, auto k1_vs_d1, auto k0_vs_oversold,
                                           auto d0_vs_oversold, auto k0_vs_overbought,
                                           auto d0_vs_overbought) KELVATRO_RULE {
  using Kit = decltype(kit);
  return Kit::decide(Kit::both(Kit::both(Kit::at_most(k0_vs_d0), Kit::above(k1_vs_d1)),
                               Kit::both(Kit::below(k0_vs_oversold), Kit::below(d0_vs_oversold))),
                     Kit::both(Kit::both(Kit::at_least(k0_vs_d0), Kit::below(k1_vs_d1)),
                               Kit::both(Kit::above(k0_vs_overbought), Kit::above(d0_vs_overbought))));
};

// Breakout and DonchianBreakout, H and W the highest high and lowest low of the channels ending at bar
// i-1: Buy on a close above H, Sell on a close below W. Each side needs only its own channel; an absent
// channel is given as equal to the close, which neither buys nor sells.
inline constexpr auto channel_breakout_rule = [](auto kit, auto close_vs_highest0,
                                                 auto close_vs_lowest0) KELVATRO_RULE {
  using Kit = decltype(kit);
  return Kit::decide(Kit::above(close_vs_highest0), Kit::below(close_vs_lowest0));
};

#undef KELVATRO_RULE

}  // namespace kelvatro
