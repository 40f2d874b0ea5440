// The shadows and their error bounds. With u = 2^-53 (a double's unit roundoff) and every decimal result
// within 10^-27 of its value relatively or 0.5 x 10^-28 absolutely, one step of a recursive average
// x' = (1 - a) x + a v, run once in decimals and once in doubles over inputs within 3u of each other,
// moves the two apart by at most (1 - a) d + a D when D = (12 u M + 10^-27) / a, M bounding |v|: so once
// within D they stay within D. Errors never arise in the decimal path for values up to 10^17 (every sum
// and product stays below 10^28), except RSI's RS quotient, which is checked per bar. The comparisons
// are the rules of engine/rules.h over the fast kit (fast_kit.h), each with its proven margin on one of its
// two operands: an RSI carries its margin (a threshold only its own conversion, 4u); a histogram entry its
// margin against an exact zero; %K the margin of %K against %D, and each threshold the margin of a value
// against a threshold (the larger of the two).
#include "engine/fast/shadow_signals.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/double_powers.h"
#include "engine/fast/fast_kit.h"
#include "engine/fast/scaled_series.h"
#include "engine/rules.h"

namespace kelvatro {
namespace {

// The largest value magnitude the shadows accept: sums of up to 2^32 such values stay below 10^28.
constexpr double kLargestValue = 1e17;

// A threshold as the rules compare it: within 3u of its value, so within 4u of its double.
Bounded threshold_of(const Decimal& value, double margin) {
  const double t = approx_by_quotient(value);
  return {t, std::max(margin, 4 * kUnit * std::fabs(t))};
}

// The bound D above for an average with smoothing factor `a` over inputs of magnitude at most `largest`.
double average_bound(double largest, double a) { return (12 * kUnit * largest + 1e-27) / a; }

// A shadow EMA over `values` (the decimal EMA's seed and steps), entries from period - 1 on.
std::vector<double> shadow_ema(std::span<const double> values, std::uint32_t period) {
  std::vector<double> out;
  if (values.size() < period) return out;
  out.reserve(values.size() - period + 1);
  const double a = 2.0 / (static_cast<double>(period) + 1);
  const double keep = 1 - a;
  double sum = 0;
  for (std::size_t i = 0; i < period; ++i) sum += values[i];
  double ema = sum / period;
  out.push_back(ema);
  for (std::size_t i = period; i < values.size(); ++i) {
    ema = values[i] * a + ema * keep;
    out.push_back(ema);
  }
  return out;
}

}  // namespace

std::optional<std::vector<Signal>> rsi_reversal_shadow(std::span<const DailyPrice> bars, std::uint32_t period,
                                                       Decimal oversold, Decimal overbought) {
  SharedCloses closes{bars, std::nullopt};
  return rsi_reversal_shadow(closes, period, oversold, overbought);
}

std::optional<std::vector<Signal>> rsi_reversal_shadow(SharedCloses& shared, std::uint32_t period, Decimal oversold,
                                                       Decimal overbought) {
  const std::size_t n = shared.bars.size();
  std::vector<Signal> out(n, Signal::Hold);
  if (period == 0 || n <= period) return out;
  // Whole numbers at one scale give every change's sign (gain, or loss including zero) exactly.
  const auto& closes = scaled_closes(shared);
  if (!closes) return std::nullopt;
  const std::vector<std::int64_t>& v = closes->values;
  const double unit = kPow10Double[closes->scale];
  if (static_cast<double>(closes->max_magnitude) / unit > kLargestValue) return std::nullopt;
  std::uint64_t largest_change = 0;
  for (std::size_t j = 1; j < n; ++j) {
    const std::int64_t change = v[j] - v[j - 1];
    const std::uint64_t magnitude =
        change < 0 ? 0 - static_cast<std::uint64_t>(change) : static_cast<std::uint64_t>(change);
    if (magnitude > largest_change) largest_change = magnitude;
  }
  const double p = period;
  const double keep = p - 1;
  // Both averages move within the changes' range with factor 1 / period; the seed's sum of `period`
  // rounded terms stays within (period + 4) u M of the exact mean, inside the same bound.
  const double bound = average_bound(static_cast<double>(largest_change) / unit * (1 + 4 * kUnit), 1 / p) * (1 + 1e-6);
  // The thresholds carry their own conversion; each RSI its margin below.
  const Bounded low = threshold_of(oversold, 0), high = threshold_of(overbought, 0);

  double gain = 0, loss = 0;
  // While every loss so far is zero the decimal average loss is exactly zero and RSI is exactly 100. With
  // period 1 the average is the latest loss itself.
  bool loss_zero = true;
  auto step_input = [&](std::size_t j, double& g, double& l) {
    const std::int64_t change = v[j] - v[j - 1];
    const double magnitude = static_cast<double>(change < 0 ? -change : change) / unit;
    g = change > 0 ? magnitude : 0;
    l = change > 0 ? 0 : magnitude;
    return change;
  };
  for (std::size_t j = 1; j <= period; ++j) {
    double g = 0, l = 0;
    if (step_input(j, g, l) < 0) loss_zero = false;
    gain += g;
    loss += l;
  }
  gain /= p;
  loss /= p;

  // The bar's RSI with its margin; false when RSI itself cannot be bounded.
  auto bounded_rsi = [&](Bounded& rsi) {
    if (loss_zero) {
      rsi = {100, 0};  // exactly 100
      return true;
    }
    // The exact average loss is above zero and RS below 10^26: its division cannot overflow.
    const double loss_floor = loss - bound;
    if (!(loss_floor > 0) || !(gain + bound < 1e26 * loss_floor)) return false;
    if (!(gain + loss - 2 * bound > 0)) return false;
    // |g/(g+l) - g'/(g'+l')| <= D / (g' + l') for averages each within D; the decimal RSI lies within
    // 10^-23 of 100 g'/(g'+l'), and the shadow's own roundings and the thresholds' within 10^-12.
    rsi = {100 * gain / (gain + loss), 100 * bound / (gain + loss - 2 * bound) * (1 + 1e-6) + 1e-11};
    return true;
  };
  Bounded r;
  if (!bounded_rsi(r)) return std::nullopt;
  Order low0 = FastKit::order(r, low), high0 = FastKit::order(r, high);
  for (std::size_t j = period + 1; j < n; ++j) {
    double g = 0, l = 0;
    const std::int64_t change = step_input(j, g, l);
    gain = (gain * keep + g) / p;
    loss = (loss * keep + l) / p;
    loss_zero = period == 1 ? change >= 0 : loss_zero && change >= 0;
    if (!bounded_rsi(r)) return std::nullopt;
    const Order low1 = FastKit::order(r, low), high1 = FastKit::order(r, high);
    const auto signal = decide_by_orders(rsi_reversal_rule, low0, low1, high0, high1);
    if (!signal) return std::nullopt;
    if (*signal != Signal::Hold) out[j] = *signal;
    low0 = low1;
    high0 = high1;
  }
  return out;
}

std::vector<double> approximate_closes(SharedCloses& shared) {
  const std::size_t n = shared.bars.size();
  std::vector<double> out(n);
  // A close is the same rational at its own scale and at the common one; where both numerators and the
  // power of ten are exact doubles, one correctly rounded division gives the same double either way.
  const auto& scaled = scaled_closes(shared);
  if (scaled && scaled->scale <= 22 && scaled->max_magnitude <= std::uint64_t{1} << 53) {
    const double unit = kPow10Double[scaled->scale];
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<double>(scaled->values[i]) / unit;
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = approx_by_quotient(shared.bars[i].close);
  }
  return out;
}

std::optional<std::vector<Signal>> macd_shadow(std::span<const DailyPrice> bars, std::uint32_t fast_period,
                                               std::uint32_t slow_period, std::uint32_t signal_period) {
  SharedCloses closes{bars, std::nullopt};
  return macd_shadow(closes, fast_period, slow_period, signal_period);
}

std::optional<std::vector<Signal>> macd_shadow(SharedCloses& shared, std::uint32_t fast_period,
                                               std::uint32_t slow_period, std::uint32_t signal_period) {
  const std::size_t n = shared.bars.size();
  std::vector<Signal> out(n, Signal::Hold);
  if (fast_period == 0 || fast_period >= slow_period || signal_period == 0) return std::nullopt;
  const std::vector<double> closes = approximate_closes(shared);
  double largest = 0;
  for (const double close : closes) largest = std::max(largest, std::fabs(close));
  // Before the too-few-bars answer: with fewer bars than the slow period the decimal path still runs the
  // fast average, which large closes can overflow.
  if (largest > kLargestValue) return std::nullopt;
  if (n < slow_period) return out;
  largest *= 1 + 4 * kUnit;
  const auto a_of = [](std::uint32_t period) { return 2.0 / (static_cast<double>(period) + 1); };
  const std::vector<double> fast = shadow_ema(closes, fast_period);
  const std::vector<double> slow = shadow_ema(closes, slow_period);
  // The line from bar slow - 1 on, as the decimal path compacts it.
  const std::size_t lag = slow_period - fast_period;
  std::vector<double> line(slow.size());
  for (std::size_t k = 0; k < slow.size(); ++k) line[k] = fast[k + lag] - slow[k];
  // The line: both EMAs' bounds plus its own rounding (3u of at most 2M, both ways); the signal EMA's
  // inputs then carry that bound too.
  const double line_bound = average_bound(largest, a_of(fast_period)) + average_bound(largest, a_of(slow_period)) +
                            6 * kUnit * largest + 1e-27;
  const double line_largest = 2 * largest + line_bound;
  const std::vector<double> signal = shadow_ema(line, signal_period);
  const double signal_bound = line_bound + average_bound(line_largest, a_of(signal_period));
  const double margin = 2 * (line_bound + signal_bound + 3 * kUnit * line_largest) + 1e-25;
  // Histogram entry k is at bar slow + signal - 2 + k; its sign is that of line - signal exactly.
  const std::size_t first = std::size_t{slow_period} + signal_period - 2;
  // An Unknown sign always matters to the rule on a bar that reads it (whatever the neighbour's sign, one
  // side of the rule is then Unknown), so the shadow declines at the first one and the rule reads settled
  // signs only, on the exact kit.
  int previous = 0;
  for (std::size_t k = 0; k < signal.size(); ++k) {
    const Order current = FastKit::order({line[k + signal_period - 1] - signal[k], margin}, 0.0);
    if (current == Order::Unknown) return std::nullopt;
    const int sign = static_cast<int>(current) - 1;
    if (k > 0) {
      const Signal decided = macd_rule(ExactKit{}, previous, sign);
      if (decided != Signal::Hold) out[first + k] = decided;
    }
    previous = sign;
  }
  return out;
}

namespace {

// A value as a whole number at `scale` (at least its own); nullopt at or above 2^62 in magnitude.
std::optional<std::int64_t> raised_to(const Decimal& value, std::uint32_t scale) {
  constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 62;
  const unsigned __int128 m = value.mantissa();
  if (m == 0) return 0;
  const std::uint32_t shift = scale - value.scale();
  if (m >= kLimit || shift > 18) return std::nullopt;
  unsigned __int128 factor = 1;
  for (std::uint32_t k = 0; k < shift; ++k) factor *= 10;
  const unsigned __int128 r = m * factor;  // below 2^62 x 10^18 < 2^128
  if (r >= kLimit) return std::nullopt;
  return value.is_negative() ? -static_cast<std::int64_t>(r) : static_cast<std::int64_t>(r);
}

// The extreme of each window of `values` as rolling_extreme computes it (only the value matters here).
template <class Dominates>
std::vector<std::int64_t> window_extremes(const std::vector<std::int64_t>& values, std::uint32_t period,
                                          Dominates dominates) {
  std::vector<std::int64_t> out(values.size());
  std::vector<std::size_t> queue(values.size());
  std::size_t head = 0, tail = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    while (tail > head && dominates(values[i], values[queue[tail - 1]])) --tail;
    queue[tail++] = i;
    if (queue[head] + period <= i) ++head;
    out[i] = values[queue[head]];
  }
  return out;
}

}  // namespace

std::optional<std::vector<Signal>> stochastic_shadow(std::span<const DailyPrice> bars, std::uint32_t k_period,
                                                     std::uint32_t d_period, Decimal oversold, Decimal overbought) {
  const std::size_t n = bars.size();
  std::vector<Signal> out(n, Signal::Hold);
  if (k_period == 0 || d_period == 0) return std::nullopt;
  if (n < k_period) return out;
  // Highs, lows and closes as whole numbers at their one largest scale: every difference exact.
  std::uint32_t scale = 0;
  for (const DailyPrice& bar : bars) scale = std::max({scale, bar.high.scale(), bar.low.scale(), bar.close.scale()});
  std::vector<std::int64_t> highs(n), lows(n), closes(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto h = raised_to(bars[i].high, scale), l = raised_to(bars[i].low, scale),
               c = raised_to(bars[i].close, scale);
    if (!h || !l || !c) return std::nullopt;
    highs[i] = *h;
    lows[i] = *l;
    closes[i] = *c;
  }
  const std::vector<std::int64_t> highest =
      window_extremes(highs, k_period, [](auto now, auto old) { return old <= now; });
  const std::vector<std::int64_t> lowest =
      window_extremes(lows, k_period, [](auto now, auto old) { return old > now; });

  // %K from bar k_period - 1: 100 (close - lowest) / range from exact differences (4u of the rational,
  // which the two decimal roundings keep within 10^-26 relatively and absolutely), exactly 50 on a flat
  // window and exactly 0 at the lowest.
  const std::size_t first = k_period - 1;
  std::vector<double> k(n - first);
  double largest_k = 0;
  for (std::size_t i = first; i < n; ++i) {
    const std::int64_t range = highest[i] - lowest[i];
    const std::int64_t above_low = closes[i] - lowest[i];
    const double value = range == 0 ? 50 : 100 * static_cast<double>(above_low) / static_cast<double>(range);
    k[i - first] = value;
    largest_k = std::max(largest_k, std::fabs(value));
  }
  largest_k = largest_k * (1 + 8 * kUnit) + 1e-26;
  // Every %K below 10^26 / d keeps the decimal quotient, product, window sum and mean below 10^28.
  if (!(largest_k * d_period < 1e26)) return std::nullopt;
  const double k_bound = 6 * kUnit * largest_k + 2e-26;
  // %D: the decimal window sum carries at most 2n roundings of 10^-27 of at most (d + 1) x K (the sum holds
  // one entry more between its addition and its subtraction); the shadow's running sum at most 2n
  // roundings of u of the same, plus the d entries' own bounds.
  const double sum_largest = (d_period + 1.0) * largest_k * (1 + 1e-9);
  const double steps = 2.0 * static_cast<double>(n);
  const double d_bound = (steps * (kUnit + 1e-27) * sum_largest + steps * 1e-28 + d_period * k_bound) / d_period +
                         2 * kUnit * largest_k + 1e-27;
  const double margin = 2 * (k_bound + d_bound + 2 * kUnit * largest_k) + 1e-25;
  const double threshold_margin = 2 * (std::max(k_bound, d_bound) + 4 * kUnit * 100 + 2 * kUnit * largest_k) + 1e-25;
  // Each comparison's margin on one of its operands: %K against %D takes %K's, against a threshold the
  // threshold's (the larger); %D against a threshold the threshold's.
  const Bounded low = threshold_of(oversold, threshold_margin), high = threshold_of(overbought, threshold_margin);

  // %D from %K entry d_period - 1 on.
  struct Orders {
    Order k_vs_d, k_vs_low, d_vs_low, k_vs_high, d_vs_high;
  };
  double sum = 0;
  Orders previous{};
  for (std::size_t e = 0; e < k.size(); ++e) {
    sum += k[e];
    if (e >= d_period) sum -= k[e - d_period];
    if (e + 1 < d_period) continue;
    const Bounded k1{k[e], margin}, d1{sum / d_period, 0};
    const Orders now{FastKit::order(k1, d1), FastKit::order(k1, low), FastKit::order(d1, low), FastKit::order(k1, high),
                     FastKit::order(d1, high)};
    if (e + 1 > d_period) {
      const Orders& p = previous;
      const auto signal =
          decide_by_orders(stochastic_rule, p.k_vs_d, now.k_vs_d, p.k_vs_low, p.d_vs_low, p.k_vs_high, p.d_vs_high);
      if (!signal) return std::nullopt;
      if (*signal != Signal::Hold) out[first + e] = *signal;
    }
    previous = now;
  }
  return out;
}

}  // namespace kelvatro
