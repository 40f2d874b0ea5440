// The indicator arithmetic. Roundings sit exactly where the formulas put them (one per division or
// product, sums exact), so every entry is reproducible to the last of its 28 digits.
#include "engine/indicators.h"

#include "engine/bollinger_squares.h"
#include "engine/decimal_ops.h"
#include "engine/sqrt_start.h"

namespace kelvatro {

namespace {

Decimal whole(std::uint64_t value) { return Decimal::from_u64(value); }

}  // namespace

namespace {

// The extreme of each window in one pass: `queue` holds the indices that can still become the window's
// extreme, their values in order from the front (the current extreme) to the back. A new value first
// removes from the back every index that `dominates(new, old)`, so the result equals a full rescan of
// each window, ties included.
template <class Dominates>
IndicatorSeries rolling_extreme(std::span<const Decimal> values, std::uint32_t period, Dominates dominates) {
  IndicatorSeries out(values.size());
  if (period == 0 || values.size() < period) return out;
  std::vector<std::size_t> queue(values.size());
  std::size_t head = 0, tail = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    while (tail > head && dominates(values[i], values[queue[tail - 1]])) --tail;
    queue[tail++] = i;
    if (queue[head] + period <= i) ++head;
    if (i + 1 >= period) out[i] = values[queue[head]];
  }
  return out;
}

}  // namespace

// Of equal values the highest keeps the latest (a new equal value replaces the old one) and the lowest
// the earliest (a new equal value queues behind it).
IndicatorSeries rolling_highest(std::span<const Decimal> values, std::uint32_t period) {
  return rolling_extreme(values, period, [](const Decimal& now, const Decimal& old) { return old <= now; });
}

IndicatorSeries rolling_lowest(std::span<const Decimal> values, std::uint32_t period) {
  return rolling_extreme(values, period, [](const Decimal& now, const Decimal& old) { return old > now; });
}

EngineResult<IndicatorSeries> simple_moving_average(std::span<const Decimal> values, std::uint32_t period) {
  IndicatorSeries out(values.size());
  if (period == 0) return out;
  const Decimal divisor = whole(period);
  DecimalOps ops;
  Decimal sum;
  for (std::size_t i = 0; i < values.size(); ++i) {
    sum = ops.add(sum, values[i]);
    if (i >= period) sum = ops.sub(sum, values[i - period]);
    if (i + 1 >= period) out[i] = ops.div(sum, divisor);
    if (ops.failed()) return std::unexpected(ops.failure());
  }
  return out;
}

EngineResult<IndicatorSeries> exponential_moving_average(std::span<const Decimal> values, std::uint32_t period) {
  IndicatorSeries out(values.size());
  if (period == 0 || values.size() < period) return out;
  DecimalOps ops;
  // Computed once: every step multiplies by the same rounded factor.
  const Decimal alpha = ops.div(whole(2), whole(std::uint64_t{period} + 1));
  const Decimal keep = ops.sub(whole(1), alpha);
  Decimal sum;
  for (std::size_t i = 0; i < period; ++i) sum = ops.add(sum, values[i]);
  Decimal ema = ops.div(sum, whole(period));
  if (ops.failed()) return std::unexpected(ops.failure());
  out[period - 1] = ema;
  for (std::size_t i = period; i < values.size(); ++i) {
    ema = ops.add(ops.mul(values[i], alpha), ops.mul(ema, keep));
    if (ops.failed()) return std::unexpected(ops.failure());
    out[i] = ema;
  }
  return out;
}

namespace {

Decimal rsi_from_averages(DecimalOps& ops, Decimal avg_gain, Decimal avg_loss) {
  const Decimal hundred = whole(100);
  if (avg_loss.is_zero()) return hundred;
  const Decimal rs = ops.div(avg_gain, avg_loss);
  return ops.sub(hundred, ops.div(hundred, ops.add(whole(1), rs)));
}

}  // namespace

EngineResult<IndicatorSeries> relative_strength_index(std::span<const Decimal> closes, std::uint32_t period) {
  IndicatorSeries out(closes.size());
  if (period == 0 || closes.size() <= period) return out;
  DecimalOps ops;
  Decimal gain_sum;
  Decimal loss_sum;
  for (std::size_t j = 0; j < period; ++j) {
    const Decimal change = ops.sub(closes[j + 1], closes[j]);
    // A zero change counts as a loss of zero (it can still widen the sum's scale).
    if (change > Decimal{}) {
      gain_sum = ops.add(gain_sum, change);
    } else {
      loss_sum = ops.add(loss_sum, abs(change));
    }
  }
  const Decimal divisor = whole(period);
  const Decimal carried = whole(period - 1);
  Decimal avg_gain = ops.div(gain_sum, divisor);
  Decimal avg_loss = ops.div(loss_sum, divisor);
  out[period] = rsi_from_averages(ops, avg_gain, avg_loss);
  if (ops.failed()) return std::unexpected(ops.failure());
  for (std::size_t j = period + 1; j < closes.size(); ++j) {
    const Decimal change = ops.sub(closes[j], closes[j - 1]);
    const bool up = change > Decimal{};
    const Decimal gain = up ? change : Decimal{};
    const Decimal loss = up ? Decimal{} : abs(change);
    avg_gain = ops.div(ops.add(ops.mul(avg_gain, carried), gain), divisor);
    avg_loss = ops.div(ops.add(ops.mul(avg_loss, carried), loss), divisor);
    out[j] = rsi_from_averages(ops, avg_gain, avg_loss);
    if (ops.failed()) return std::unexpected(ops.failure());
  }
  return out;
}

namespace {

// The iteration of decimal_sqrt from a proven start (sqrt_start.cpp): it ends within two steps on the
// guess the iteration from x / 2 ends on; nullopt, to take that iteration, where anything is not as proven.
std::optional<Decimal> refine_from_proven_start(Decimal x, Decimal guess) {
  DecimalOps ops;
  const Decimal two = whole(2);
  Decimal last, quotient;
  for (int refinements = 0; refinements < 3; ++refinements) {
    last = guess;
    quotient = ops.div(x, guess);
    guess = ops.div(ops.add(guess, quotient), two);
    if (ops.failed()) return std::nullopt;
    if (last == guess) break;
  }
  if (last != guess || !same_form_from_any_start(x, last, quotient)) return std::nullopt;
  return guess;
}

}  // namespace

EngineResult<Decimal> decimal_sqrt(Decimal x, int max_refinements, ExactShortcuts shortcuts) {
  // The proof behind the start counts on the full allowance of refinements.
  if (max_refinements == kMaxSqrtRefinements && shortcuts == ExactShortcuts::On) {
    if (const auto start = proven_sqrt_start(x)) {
      if (const auto root = refine_from_proven_start(x, *start)) return *root;
    }
  }
  DecimalOps ops;
  const Decimal two = whole(2);
  Decimal guess = ops.div(x, two);
  if (guess.is_zero()) guess = x;
  Decimal last = ops.add(guess, whole(1));
  int refinements = 0;
  while (last != guess) {
    if (ops.failed()) return std::unexpected(ops.failure());
    if (refinements >= max_refinements)
      return std::unexpected(EngineError::calculation("Square root did not converge"));
    last = guess;
    guess = ops.div(ops.add(guess, ops.div(x, guess)), two);
    ++refinements;
  }
  if (ops.failed()) return std::unexpected(ops.failure());
  return guess;
}

EngineResult<BollingerBandsSeries> bollinger_bands(std::span<const Decimal> closes, std::uint32_t period,
                                                   Decimal multiplier, ExactShortcuts shortcuts) {
  auto middle = simple_moving_average(closes, period);
  if (!middle) return std::unexpected(middle.error());
  BollingerBandsSeries out{IndicatorSeries(closes.size()), IndicatorSeries(closes.size())};
  const Decimal divisor = whole(period);
  DecimalOps ops;
  const bool running = shortcuts == ExactShortcuts::On;
  ExactSquares window = running ? start_exact_squares(closes, period) : ExactSquares{};
  for (std::size_t i = 0; i < closes.size(); ++i) {
    if (!(*middle)[i]) continue;
    const Decimal mid = *(*middle)[i];
    // The running form where it is exact by construction (bollinger_squares.cpp), else one product per
    // close with its rounding and its overflow.
    const std::optional<Decimal> exact = running ? next_exact_squares(window, i, mid) : std::nullopt;
    Decimal squares;
    if (exact) {
      squares = *exact;
    } else {
      for (std::size_t j = i + 1 - period; j <= i; ++j) {
        const Decimal diff = ops.sub(closes[j], mid);
        squares = ops.add(squares, ops.mul(diff, diff));
      }
    }
    const Decimal variance = ops.div(squares, divisor);
    if (ops.failed()) return std::unexpected(ops.failure());
    Decimal deviation;
    if (variance > Decimal{}) {
      auto root = decimal_sqrt(variance, kMaxSqrtRefinements, shortcuts);
      if (!root) return std::unexpected(root.error());
      deviation = *root;
    }
    const Decimal width = ops.mul(multiplier, deviation);
    out.upper[i] = ops.add(mid, width);
    out.lower[i] = ops.sub(mid, width);
    if (ops.failed()) return std::unexpected(ops.failure());
  }
  return out;
}

std::vector<Decimal> compact_present(const IndicatorSeries& series) {
  std::vector<Decimal> out;
  out.reserve(series.size());
  for (const auto& entry : series) {
    if (entry) out.push_back(*entry);
  }
  return out;
}

IndicatorSeries place_back(const IndicatorSeries& shape, const IndicatorSeries& compacted) {
  IndicatorSeries out(shape.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < shape.size() && k < compacted.size(); ++i) {
    if (shape[i]) out[i] = compacted[k++];
  }
  return out;
}

EngineResult<MacdSeries> macd(std::span<const Decimal> closes, std::uint32_t fast_period, std::uint32_t slow_period,
                              std::uint32_t signal_period) {
  auto fast = exponential_moving_average(closes, fast_period);
  if (!fast) return std::unexpected(fast.error());
  auto slow = exponential_moving_average(closes, slow_period);
  if (!slow) return std::unexpected(slow.error());
  MacdSeries out;
  out.macd_line.resize(closes.size());
  DecimalOps ops;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    if ((*fast)[i] && (*slow)[i]) out.macd_line[i] = ops.sub(*(*fast)[i], *(*slow)[i]);
  }
  if (ops.failed()) return std::unexpected(ops.failure());
  const std::vector<Decimal> line = compact_present(out.macd_line);
  auto signal = exponential_moving_average(line, signal_period);
  if (!signal) return std::unexpected(signal.error());
  out.signal_line = place_back(out.macd_line, *signal);
  out.histogram.resize(closes.size());
  for (std::size_t i = 0; i < closes.size(); ++i) {
    if (out.macd_line[i] && out.signal_line[i]) out.histogram[i] = ops.sub(*out.macd_line[i], *out.signal_line[i]);
  }
  if (ops.failed()) return std::unexpected(ops.failure());
  return out;
}

EngineResult<StochasticSeries> stochastic(std::span<const Decimal> highs, std::span<const Decimal> lows,
                                          std::span<const Decimal> closes, std::uint32_t k_period,
                                          std::uint32_t d_period) {
  const IndicatorSeries highest = rolling_highest(highs, k_period);
  const IndicatorSeries lowest = rolling_lowest(lows, k_period);
  StochasticSeries out;
  out.percent_k.resize(closes.size());
  const Decimal hundred = whole(100);
  DecimalOps ops;
  for (std::size_t i = 0; i < closes.size() && i < highest.size() && i < lowest.size(); ++i) {
    if (!highest[i] || !lowest[i]) continue;
    const Decimal range = ops.sub(*highest[i], *lowest[i]);
    if (range.is_zero()) {
      out.percent_k[i] = whole(50);
    } else {
      out.percent_k[i] = ops.mul(ops.div(ops.sub(closes[i], *lowest[i]), range), hundred);
    }
    if (ops.failed()) return std::unexpected(ops.failure());
  }
  const std::vector<Decimal> k_values = compact_present(out.percent_k);
  auto d = simple_moving_average(k_values, d_period);
  if (!d) return std::unexpected(d.error());
  out.percent_d = place_back(out.percent_k, *d);
  return out;
}

}  // namespace kelvatro
