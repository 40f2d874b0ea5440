// The shadow and its bound. Exact decimals: M the middle band (the decimal average itself), x the
// variance (the decimal quotient itself), k the multiplier, r = sqrt(x). Where proven_sqrt_start gives a
// start for x, decimal_sqrt(x) converges, from any start it takes, on a c within 3.3 units of the last
// digit of the root's 96-bit form (sqrt_start.cpp), so |c - r| <= 1e-27 (1 + r). The width mul(k, c) and
// the bands add(M, W), sub(M, W) each round once, by at most 6.4e-29 of the value plus 0.5e-28, and
// cannot overflow while |M| + k r stays below 1e27 (the decimal range ends near 7.9e28). So each decimal
// band lies within 1e-26 (1 + k + k r + |M|) of M +/- k r. The doubles (u = 2^-53): M, x, k and each close
// within 3u from their conversion, sqrt within 2.6u, the product and the sum one rounding each: the shadow
// band lies within 5u |M| + 9u k r of M +/- k r. A zero variance makes both bands exactly M, compared
// exactly.
#include "engine/bollinger_shadow.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/bollinger_squares.h"
#include "engine/decimal_ops.h"
#include "engine/double_powers.h"
#include "engine/indicators.h"
#include "engine/sqrt_start.h"

namespace kelvatro {
namespace {

constexpr double kUnit = 0x1p-53;

// Within 3u of the value: the mantissa's conversion, 10^-scale and the product each round once (a
// product, not a quotient, for its shorter wait). A mantissa within 64 bits converts in one instruction,
// to the same double as the 128-bit conversion.
double approx(const Decimal& value) {
  const unsigned __int128 m = value.mantissa();
  const double converted = (m >> 64) == 0 ? static_cast<double>(static_cast<std::uint64_t>(m)) : static_cast<double>(m);
  const double magnitude = converted * kPow10MinusDouble[value.scale()];
  return value.is_negative() ? -magnitude : magnitude;
}

// Where a close lies against a band: below, on it (known only for an exact band), above, or too close to
// tell.
enum class Side : std::uint8_t { Below, On, Above, Unknown };

// One bar's bands: the shadow value of each with the bound of its distance from the decimal band, or
// (flat) both exactly the middle band.
struct ShadowBands {
  double lower = 0;
  double upper = 0;
  double bound = 0;
  bool flat = false;
  const Decimal* middle = nullptr;
};

Side side_of(const Decimal& close, double close_approx, double band, const ShadowBands& b) {
  if (b.flat) {
    const auto order = close <=> *b.middle;
    return order < 0 ? Side::Below : order > 0 ? Side::Above : Side::On;
  }
  const double margin = b.bound + 4 * kUnit * std::fabs(close_approx);
  if (close_approx - band > margin) return Side::Above;
  if (band - close_approx > margin) return Side::Below;
  return Side::Unknown;
}

// Three-valued truth of a comparison from the side (Unknown stays unknown).
enum class Truth : std::uint8_t { False, Unknown, True };
Truth truth(Side s, bool below, bool on, bool above) {
  if (s == Side::Unknown) return Truth::Unknown;
  const bool value = s == Side::Below ? below : s == Side::On ? on : above;
  return value ? Truth::True : Truth::False;
}
Truth both(Truth a, Truth b) {
  if (a == Truth::False || b == Truth::False) return Truth::False;
  return a == Truth::True && b == Truth::True ? Truth::True : Truth::Unknown;
}

// The sides of one bar's close against its lower and upper band.
struct Sides {
  Side vs_lower = Side::Unknown;
  Side vs_upper = Side::Unknown;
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
  const double k = approx(multiplier);
  // The average's running sum as simple_moving_average keeps it: exact (below 2^75) at the largest scale
  // of the closes so far.
  using i128 = __int128;
  i128 sum = 0;
  std::uint32_t sum_scale = 0;
  auto at_sum_scale = [&](const Decimal& c) {
    const i128 v = static_cast<i128>(c.mantissa() * DecimalInline::kPow10[sum_scale - c.scale()]);
    return c.is_negative() ? -v : v;
  };
  Sides previous;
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
    ShadowBands b;
    b.middle = &middle;
    // The variance as the decimal path computes it.
    const std::optional<Decimal> squares = next_exact_squares(window, i, middle);
    if (!squares) return std::nullopt;
    const Decimal variance = divided(*squares);
    if (ops.failed()) return std::nullopt;
    double width = 0;
    b.flat = variance.is_zero();
    if (!b.flat) {
      if (!has_proven_sqrt_start(variance)) return std::nullopt;
      width = k * std::sqrt(approx(variance));
    }
    const double m = approx(middle);
    const double size = std::fabs(m) + width;
    if (!(size < 1e27)) return std::nullopt;
    b.lower = m - width;
    b.upper = m + width;
    b.bound = 16 * kUnit * size + 1e-26 * (1 + k + size);
    const double c = approx(closes[i]);
    const Sides now{side_of(closes[i], c, b.lower, b), side_of(closes[i], c, b.upper, b)};
    if (i >= period) {
      // Buy: close[i-1] > lower[i-1] and close[i] <= lower[i]; Sell: close[i-1] < upper[i-1] and
      // close[i] >= upper[i]. Buy is tested first.
      const Truth buy = both(truth(previous.vs_lower, false, false, true), truth(now.vs_lower, true, true, false));
      if (buy == Truth::Unknown) return std::nullopt;
      if (buy == Truth::True) {
        out[i] = Signal::Buy;
      } else {
        const Truth sell = both(truth(previous.vs_upper, true, false, false), truth(now.vs_upper, false, true, true));
        if (sell == Truth::Unknown) return std::nullopt;
        if (sell == Truth::True) out[i] = Signal::Sell;
      }
    }
    previous = now;
  }
  return out;
}

}  // namespace kelvatro
