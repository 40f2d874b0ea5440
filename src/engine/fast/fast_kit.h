// The fast paths' three-valued comparison kit, the one the rules of engine/rules.h run over when the
// values are doubles known only within a bound, and the conversions of a Decimal to such a double.
// Why an answer of the kit is the exact one: a Bounded value v with bound m stands for an exact value x
// with |v - x| <= m. The kit settles the order of a against b only when the rounded difference
// fl(a.v - b.v) lies beyond the rounded margin fl(a.m + b.m) (or, with both bounds zero, when the
// doubles are the exact values and compare as they do). Rounding is monotone and symmetric, and a margin
// is a double, so fl(a.v - b.v) > margin holds only when a.v - b.v > margin (and the same for b.v - a.v);
// a sum of two bounds of at least zero rounds to at least the larger of them. So an answer is sound as
// soon as the two values' errors together stay within the larger bound: each fast path gives one operand
// of every comparison the margin its proof establishes for that comparison (its file says which). NaN
// and infinities settle nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "core/decimal.h"
#include "engine/double_powers.h"
#include "engine/engine_error.h"
#include "engine/rules.h"

namespace kelvatro {

// A double's unit roundoff, 2^-53.
inline constexpr double kUnit = 0x1p-53;

// Within 3u of the value: the mantissa's conversion, the power of ten and the division each round once.
[[gnu::always_inline]] inline double approx_by_quotient(const Decimal& value) {
  const double magnitude = static_cast<double>(value.mantissa()) / kPow10Double[value.scale()];
  return value.is_negative() ? -magnitude : magnitude;
}

// Within 3u of the value: the mantissa's conversion, 10^-scale and the product each round once (a
// product, not a quotient, for its shorter wait). A mantissa within 64 bits converts in one instruction,
// to the same double as the 128-bit conversion.
[[gnu::always_inline]] inline double approx_by_product(const Decimal& value) {
  const unsigned __int128 m = value.mantissa();
  const double converted = (m >> 64) == 0 ? static_cast<double>(static_cast<std::uint64_t>(m)) : static_cast<double>(m);
  const double magnitude = converted * kPow10MinusDouble[value.scale()];
  return value.is_negative() ? -magnitude : magnitude;
}

// A comparison's answer where it may not be settled. Ordered so that "both" is the smaller of the two.
enum class Truth : std::uint8_t { False, Unknown, True };

// A double standing for an exact value within `bound` (a bound of zero: the double is the value).
struct Bounded {
  double value = 0;
  double bound = 0;
};

// Where one value lies against another: settled below or above, exactly on it (both values exact), or
// too close to tell. A settled order less one is its sign.
enum class Order : std::uint8_t { Below = 0, On = 1, Above = 2, Unknown = 4 };

struct FastKit {
  // The order of a against b: Above when a lies above b by more than the margin, Below when below by
  // more, On when both are exact and equal, Unknown otherwise. Taken once per pair and bar; the rules
  // then read it as often as they need.
  [[gnu::always_inline]] static Order order(Bounded a, Bounded b) {
    const double d = a.value - b.value, m = a.bound + b.bound;
    if (d > m) return Order::Above;
    if (-d > m) return Order::Below;
    return m == 0 && d == 0 ? Order::On : Order::Unknown;
  }
  // The same against a value the double holds exactly (a bound of zero), for one addition less.
  [[gnu::always_inline]] static Order order(Bounded a, double exact) {
    const double d = a.value - exact;
    if (d > a.bound) return Order::Above;
    if (-d > a.bound) return Order::Below;
    return a.bound == 0 && d == 0 ? Order::On : Order::Unknown;
  }
  [[gnu::always_inline]] static Truth below(Order o) { return read(o, Truth::True, Truth::False, Truth::False); }
  [[gnu::always_inline]] static Truth at_most(Order o) { return read(o, Truth::True, Truth::True, Truth::False); }
  [[gnu::always_inline]] static Truth above(Order o) { return read(o, Truth::False, Truth::False, Truth::True); }
  [[gnu::always_inline]] static Truth at_least(Order o) { return read(o, Truth::False, Truth::True, Truth::True); }
  [[gnu::always_inline]] static Truth both(Truth a, Truth b) { return a < b ? a : b; }
  // The bar's signal, Buy tested first; nullopt when a rule that decides it is Unknown.
  [[gnu::always_inline]] static std::optional<Signal> decide(Truth buy, Truth sell) {
    if (buy == Truth::True) return Signal::Buy;
    if (buy == Truth::Unknown) return std::nullopt;
    if (sell == Truth::True) return Signal::Sell;
    if (sell == Truth::Unknown) return std::nullopt;
    return Signal::Hold;
  }

 private:
  [[gnu::always_inline]] static Truth read(Order o, Truth if_below, Truth if_on, Truth if_above) {
    return o == Order::Below ? if_below : o == Order::On ? if_on : o == Order::Above ? if_above : Truth::Unknown;
  }
};

// A rule of engine/rules.h over the orders of one bar (and the bar before): where every order is settled,
// the usual bar, the exact kit decides on their signs, at its cost; otherwise the three-valued kit.
// Both give the same signal wherever the second settles it.
template <class Rule, class... Orders>
[[gnu::always_inline]] inline std::optional<Signal> decide_by_orders(Rule rule, Orders... orders) {
  if ((static_cast<unsigned>(orders) | ...) < static_cast<unsigned>(Order::Unknown)) [[likely]] {
    return rule(ExactKit{}, static_cast<int>(orders) - 1 ...);
  }
  return rule(FastKit{}, orders...);
}

}  // namespace kelvatro
