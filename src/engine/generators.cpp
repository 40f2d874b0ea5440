// The ten strategies' parameter checks and exact signal paths, the vote, and the warm-up hints. A crossing
// strategy's rule (rules.h) compares bar i with bar i-1, so bar 0 is always Hold for them; a bar whose
// indicator entries are absent stays Hold. The fast paths (fast/fast_signals.h) are asked first.
#include "engine/generators.h"

#include <memory>
#include <utility>

#include "core/try.h"
#include "engine/decimal_ops.h"
#include "engine/fast/fast_signals.h"
#include "engine/rules.h"

namespace kelvatro {

namespace {

// A value-initialised Decimal serves as zero here, both as the lower bound in the parameter checks
// and as the level the MACD histogram is compared with.
const Decimal kZero{};
const Decimal kHundred = Decimal::from_u64(100);

struct PriceColumns {
  std::vector<Decimal> highs;
  std::vector<Decimal> lows;
  std::vector<Decimal> closes;
};

// Splits the bars into parallel columns, where entry i of each filled column belongs to bars[i].
// With with_highs_lows false, highs and lows stay empty, so a caller passing false may index
// closes only.
PriceColumns columns_of(std::span<const DailyPrice> bars, bool with_highs_lows) {
  PriceColumns out;
  out.closes.reserve(bars.size());
  if (with_highs_lows) {
    out.highs.reserve(bars.size());
    out.lows.reserve(bars.size());
  }
  for (const DailyPrice& bar : bars) {
    out.closes.push_back(bar.close);
    if (with_highs_lows) {
      out.highs.push_back(bar.high);
      out.lows.push_back(bar.low);
    }
  }
  return out;
}

// Strictly inside (0, 100) and in order: the thresholds of RSI and the stochastic oscillator.
bool thresholds_valid(Decimal oversold, Decimal overbought) {
  // Three comparisons are enough: oversold < overbought carries each outer bound over to the other
  // threshold. 30 and 70 pass; 0 and 70 fail the first test, 70 and 70 the last.
  return kZero < oversold && overbought < kHundred && oversold < overbought;
}

// An engaged optional means the parameters are rejected, so the check overloads return nullopt for
// success.
std::optional<EngineError> invalid(const char* text) { return EngineError::invalid_parameter(text); }

// The check overloads form a set that check_strategy_params picks from with std::visit, so a new
// alternative in StrategyParams does not compile until it has an overload here and one of
// signals_for. Each reports only the first rule that is broken.
std::optional<EngineError> check(const MovingAverageCrossParams& p) {
  if (p.short_period == 0 || p.long_period == 0) return invalid("MA periods must be > 0");
  if (p.short_period >= p.long_period) return invalid("short_period must be < long_period");
  return std::nullopt;
}
std::optional<EngineError> check(const BreakoutParams& p) {
  // The two periods have no required order, since one sizes the buy channel and the other the sell
  // channel independently.
  if (p.entry_period == 0 || p.exit_period == 0) return invalid("Breakout periods must be > 0");
  return std::nullopt;
}
std::optional<EngineError> check(const RsiReversalParams& p) {
  if (p.period == 0) return invalid("RSI period must be > 0");
  if (!thresholds_valid(p.oversold, p.overbought)) return invalid("RSI thresholds: 0 < oversold < overbought < 100");
  return std::nullopt;
}
std::optional<EngineError> check(const BollingerBandsParams& p) {
  if (p.period == 0) return invalid("Bollinger period must be > 0");
  if (p.std_dev_multiplier <= kZero) return invalid("std_dev_multiplier must be > 0");
  return std::nullopt;
}
std::optional<EngineError> check(const DeviationRateParams& p) {
  if (p.period == 0) return invalid("Deviation rate period must be > 0");
  // Deviation rates are signed percentages, so the thresholds have no fixed range and only their
  // order is tested: -5 and 5 pass, 5 and 5 fail.
  if (p.buy_threshold >= p.sell_threshold) return invalid("buy_threshold must be < sell_threshold");
  return std::nullopt;
}
// There is nothing to validate, but std::visit needs an overload for this alternative too.
std::optional<EngineError> check(const BuyAndHoldParams&) { return std::nullopt; }
std::optional<EngineError> check(const PeriodicBuyParams& p) {
  // The interval is the loop step in signals_for, so a zero would keep that loop on bar 0 forever.
  if (p.interval_days == 0) return invalid("interval_days must be > 0");
  return std::nullopt;
}
std::optional<EngineError> check(const MacdParams& p) {
  if (p.fast_period == 0 || p.slow_period == 0 || p.signal_period == 0) return invalid("MACD periods must be > 0");
  // Only the fast and slow periods are ordered; the signal period may be shorter or longer than
  // either.
  if (p.fast_period >= p.slow_period) return invalid("fast_period must be < slow_period");
  return std::nullopt;
}
std::optional<EngineError> check(const StochasticParams& p) {
  if (p.k_period == 0 || p.d_period == 0) return invalid("Stochastic periods must be > 0");
  if (!thresholds_valid(p.oversold, p.overbought)) {
    return invalid("Stochastic thresholds: 0 < oversold < overbought < 100");
  }
  return std::nullopt;
}
std::optional<EngineError> check(const DonchianBreakoutParams& p) {
  if (p.period == 0) return invalid("Donchian period must be > 0");
  return std::nullopt;
}

// The crossing loop shared by the indicator strategies: `decide(i)` sees bar i >= 1 and returns its
// signal (Hold where its entries are absent).
template <class Decide>
std::vector<Signal> crossings(std::size_t n, Decide decide) {
  // Starting from all Hold settles bar 0, and starting the loop at 1 keeps every i - 1 lookup in
  // range. With no bars the result is empty and decide is never called.
  std::vector<Signal> out(n, Signal::Hold);
  for (std::size_t i = 1; i < n; ++i) out[i] = decide(i);
  return out;
}

// Close against the previous bar's channel: above the highest is a Buy, below the lowest a Sell.
std::vector<Signal> channel_breakouts(std::span<const Decimal> closes, const IndicatorSeries& highest,
                                      const IndicatorSeries& lowest) {
  // The channel is read at i - 1 because a window that included bar i would contain that bar's own
  // high and low, which its close does not normally pass, so breakouts would vanish.
  return crossings(closes.size(), [&](std::size_t i) {
    const auto& h = highest[i - 1];
    const auto& w = lowest[i - 1];
    // Equal is neither above nor below, so an absent side cannot trigger while the other still
    // can. With different entry and exit periods one side may be present on bars where the other
    // is not yet.
    constexpr auto absent = std::strong_ordering::equal;
    return channel_breakout_rule(ExactKit{}, h ? closes[i] <=> *h : absent, w ? closes[i] <=> *w : absent);
  });
}

// The signals_for overloads are the exact paths, one per strategy, and rely on check having passed
// already. An indicator's error is returned as it is, without partial signals.
EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const MovingAverageCrossParams& p) {
  const PriceColumns c = columns_of(bars, false);
  auto s = simple_moving_average(c.closes, p.short_period);
  if (!s) return std::unexpected(s.error());
  auto l = simple_moving_average(c.closes, p.long_period);
  if (!l) return std::unexpected(l.error());
  return crossings(bars.size(), [&](std::size_t i) {
    const auto &s0 = (*s)[i - 1], &s1 = (*s)[i], &l0 = (*l)[i - 1], &l1 = (*l)[i];
    // A crossing needs both averages on both bars. The longer average appears last and so decides
    // the first bar that can signal.
    if (!s0 || !s1 || !l0 || !l1) return Signal::Hold;
    // The rule receives how short stood to long on the previous bar and then on this one, so it
    // can tell a change of side from averages that merely stay apart.
    return moving_average_cross_rule(ExactKit{}, *s0 <=> *l0, *s1 <=> *l1);
  });
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const BreakoutParams& p) {
  const PriceColumns c = columns_of(bars, true);
  // entry_period sizes the channel of highs that a Buy must exceed, exit_period the channel of
  // lows that a Sell must undercut. Both series are passed on directly, so this path has no
  // indicator error to forward.
  return channel_breakouts(c.closes, rolling_highest(c.highs, p.entry_period), rolling_lowest(c.lows, p.exit_period));
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const DonchianBreakoutParams& p) {
  const PriceColumns c = columns_of(bars, true);
  // One period serves both sides, so a period of 20 gives the same exact signals as a Breakout
  // with entry and exit periods of 20.
  return channel_breakouts(c.closes, rolling_highest(c.highs, p.period), rolling_lowest(c.lows, p.period));
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const RsiReversalParams& p) {
  const PriceColumns c = columns_of(bars, false);
  auto r = relative_strength_index(c.closes, p.period);
  if (!r) return std::unexpected(r.error());
  return crossings(bars.size(), [&](std::size_t i) {
    const auto &r0 = (*r)[i - 1], &r1 = (*r)[i];
    if (!r0 || !r1) return Signal::Hold;
    // The order is previous then current bar, first against oversold, then against overbought. All
    // four arguments have the same type, so a swapped pair would compile and silently change the
    // signals.
    return rsi_reversal_rule(ExactKit{}, *r0 <=> p.oversold, *r1 <=> p.oversold, *r0 <=> p.overbought,
                             *r1 <=> p.overbought);
  });
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const BollingerBandsParams& p) {
  const PriceColumns c = columns_of(bars, false);
  auto b = bollinger_bands(c.closes, p.period, p.std_dev_multiplier);
  if (!b) return std::unexpected(b.error());
  const auto& closes = c.closes;
  return crossings(bars.size(), [&](std::size_t i) {
    const auto &u0 = b->upper[i - 1], &u1 = b->upper[i], &d0 = b->lower[i - 1], &d1 = b->lower[i];
    if (!u0 || !u1 || !d0 || !d1) return Signal::Hold;
    // Each close is compared with the bands of its own bar, since the bands move from bar to bar.
    // The lower band's pair comes first, then the upper band's.
    return bollinger_bands_rule(ExactKit{}, closes[i - 1] <=> *d0, closes[i] <=> *d1, closes[i - 1] <=> *u0,
                                closes[i] <=> *u1);
  });
}

// V = ((close - M) / M) x 100 with M the moving average; absent where M is absent or zero.
EngineResult<IndicatorSeries> deviation_rates(std::span<const Decimal> closes, std::uint32_t period) {
  auto m = simple_moving_average(closes, period);
  if (!m) return std::unexpected(m.error());
  IndicatorSeries out(closes.size());
  DecimalOps ops;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const auto& avg = (*m)[i];
    // Skipping a zero average avoids a division by zero that would end the whole run. The entry
    // stays absent, which makes this bar and the next one Hold in the crossing loop.
    if (!avg || avg->is_zero()) continue;
    // A close of 110 over an average of 100 gives 10 / 100 x 100 = 10, so the thresholds are in
    // percent. The division comes before the scaling, and since it may round, reordering the steps
    // could change a value lying right on a threshold.
    out[i] = ops.mul(ops.div(ops.sub(closes[i], *avg), *avg), kHundred);
    // One test covers the three steps above; a failure in them ends the whole series with an error
    // instead of leaving one bar absent.
    if (ops.failed()) return std::unexpected(ops.failure());
  }
  return out;
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const DeviationRateParams& p) {
  const PriceColumns c = columns_of(bars, false);
  auto v = deviation_rates(c.closes, p.period);
  if (!v) return std::unexpected(v.error());
  return crossings(bars.size(), [&](std::size_t i) {
    const auto &v0 = (*v)[i - 1], &v1 = (*v)[i];
    if (!v0 || !v1) return Signal::Hold;
    return deviation_rate_rule(ExactKit{}, *v0 <=> p.buy_threshold, *v1 <=> p.buy_threshold, *v0 <=> p.sell_threshold,
                               *v1 <=> p.sell_threshold);
  });
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const BuyAndHoldParams&) {
  std::vector<Signal> out(bars.size(), Signal::Hold);
  // Only the first bar gets a signal and no Sell ever follows, so these signals never ask for the
  // position to be closed. The guard covers an empty range of bars.
  if (!out.empty()) out[0] = Signal::Buy;
  return out;
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const PeriodicBuyParams& p) {
  std::vector<Signal> out(bars.size(), Signal::Hold);
  // The interval counts bars, not calendar days: with interval_days 5 and 12 bars the Buys fall on
  // bars 0, 5 and 10. It must not be zero, which check ensures.
  for (std::size_t i = 0; i < out.size(); i += p.interval_days) out[i] = Signal::Buy;
  return out;
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const MacdParams& p) {
  const PriceColumns c = columns_of(bars, false);
  auto m = macd(c.closes, p.fast_period, p.slow_period, p.signal_period);
  if (!m) return std::unexpected(m.error());
  return crossings(bars.size(), [&](std::size_t i) {
    const auto &g0 = m->histogram[i - 1], &g1 = m->histogram[i];
    if (!g0 || !g1) return Signal::Hold;
    // The histogram is the MACD line less its signal line, so its passing through zero is the
    // crossing of the two lines.
    return macd_rule(ExactKit{}, *g0 <=> kZero, *g1 <=> kZero);
  });
}

EngineResult<std::vector<Signal>> signals_for(std::span<const DailyPrice> bars, const StochasticParams& p) {
  const PriceColumns c = columns_of(bars, true);
  auto st = stochastic(c.highs, c.lows, c.closes, p.k_period, p.d_period);
  if (!st) return std::unexpected(st.error());
  return crossings(bars.size(), [&](std::size_t i) {
    const auto &k0 = st->percent_k[i - 1], &k1 = st->percent_k[i];
    const auto &d0 = st->percent_d[i - 1], &d1 = st->percent_d[i];
    if (!k0 || !k1 || !d0 || !d1) return Signal::Hold;
    // The %K and %D lines are compared on both bars to find the crossing, but their position
    // against the thresholds is taken from the previous bar only, that is, from where the lines
    // stood before they crossed.
    return stochastic_rule(ExactKit{}, *k0 <=> *d0, *k1 <=> *d1, *k0 <=> p.oversold, *d0 <=> p.oversold,
                           *k0 <=> p.overbought, *d0 <=> p.overbought);
  });
}

// One strategy's signals: its fast path's when it answers (reading the closes' shared forms from
// `shared`), the exact path's otherwise.
EngineResult<std::vector<Signal>> signals_sharing(SharedCloses& shared, const StrategyParams& params,
                                                  FastPaths fast_paths) {
  // Checking here, ahead of both paths, covers single and combined runs alike, and the exact paths
  // depend on it for their divisors and loop steps.
  if (auto error = check_strategy_params(params)) return std::unexpected(std::move(*error));
  if (fast_paths == FastPaths::On) {
    // An empty answer means the fast path declined, not that it failed, and control falls through
    // to the exact path.
    if (auto fast = fast_signals(shared, params)) return std::move(*fast);
  }
  return std::visit([&](const auto& p) { return signals_for(shared.bars, p); }, params);
}

}  // namespace

std::optional<EngineError> check_strategy_params(const StrategyParams& params) {
  return std::visit([](const auto& p) { return check(p); }, params);
}

EngineResult<std::vector<Signal>> generate_signals(std::span<const DailyPrice> bars, const StrategyParams& params,
                                                   FastPaths fast_paths) {
  // The shared state lives for this call alone, and the returned signals do not refer to it or to
  // the bars.
  SharedCloses shared{bars, std::nullopt};
  return signals_sharing(shared, params, fast_paths);
}

// Turns one bar's counts into a signal. strategy_count must be at least 1, because with zero the
// Unanimous test would find 0 == 0 and answer Buy; combine_signals rejects an empty list
// beforehand.
Signal vote(CombiningMode mode, std::size_t buys, std::size_t sells, std::size_t strategy_count) {
  // Integer division with a strict comparison demands more than half: 5 strategies give 2 and need
  // 3 votes, and 4 also give 2 and need 3, so a 2 to 2 split is Hold.
  const std::size_t half = strategy_count / 2;
  switch (mode) {
    case CombiningMode::Unanimous:
      if (buys == strategy_count) return Signal::Buy;
      if (sells == strategy_count) return Signal::Sell;
      return Signal::Hold;
    case CombiningMode::Majority:
      if (sells > half) return Signal::Sell;
      if (buys > half) return Signal::Buy;
      return Signal::Hold;
    case CombiningMode::Any:
      // Sell is tested first, so one Sell outweighs any number of Buys on the same bar.
      if (sells >= 1) return Signal::Sell;
      if (buys >= 1) return Signal::Buy;
      return Signal::Hold;
  }
  return Signal::Hold;
}

namespace {

// The vote over every bar with the counts held in `Count`, which must hold the number of strategies.
// Narrow counts and the mode fixed per loop let the compiler count and vote many bars at once, so the
// vote costs little beside the generators themselves.
template <class Count>
EngineResult<std::vector<Signal>> vote_over_bars(std::span<const DailyPrice> bars,
                                                 const StrategyComposition& composition, FastPaths fast_paths) {
  const auto& strategies = composition.strategies;
  const std::size_t n = bars.size();
  // The first strategy's signals set the counts and then hold the vote, so no buffer is filled twice.
  const auto buys = std::make_unique_for_overwrite<Count[]>(n);
  // Both arrays start uninitialised, so the first pass must assign to every element before a later
  // one adds to it. At least one strategy is therefore required, which combine_signals guarantees.
  const auto sells = std::make_unique_for_overwrite<Count[]>(n);
  std::vector<Signal> out;
  // The strategies read the closes' whole-number form once between them.
  SharedCloses shared{bars, std::nullopt};
  for (const StrategyParams& strategy : strategies) {
    // Parameters are checked as each strategy's turn comes, so the first one in list order that
    // fails decides the error, and the counts gathered so far are dropped.
    KELVATRO_TRY(signals, signals_sharing(shared, strategy, fast_paths));
    const Signal* each = signals->data();
    // The loop variable is a reference into the list, so comparing addresses finds the first
    // element even when a later strategy has equal parameters.
    if (&strategy == &strategies.front()) {
      for (std::size_t i = 0; i < n; ++i) {
        buys[i] = each[i] == Signal::Buy;
        sells[i] = each[i] == Signal::Sell;
      }
      // These signals are already counted, so their vector is reused for the result. It has one
      // entry per bar, which lets the voting loops below write out[i] without resizing.
      out = std::move(*signals);
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) {
      // Each comparison adds 0 or 1, so no count can exceed the number of strategies, and Count
      // cannot wrap as long as it holds that number.
      buys[i] += each[i] == Signal::Buy;
      sells[i] += each[i] == Signal::Sell;
    }
  }
  // vote() bar by bar, written over the narrow counts (the three rules' order kept: Unanimous tests Buy
  // first, the others Sell).
  const auto all = static_cast<Count>(strategies.size());
  const auto half = static_cast<Count>(strategies.size() / 2);
  const Count* b = buys.get();
  const Count* s = sells.get();
  switch (composition.combining_mode) {
    case CombiningMode::Unanimous:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = b[i] == all ? Signal::Buy : s[i] == all ? Signal::Sell : Signal::Hold;
      break;
    case CombiningMode::Majority:
      for (std::size_t i = 0; i < n; ++i)
        out[i] = s[i] > half ? Signal::Sell : b[i] > half ? Signal::Buy : Signal::Hold;
      break;
    case CombiningMode::Any:
      for (std::size_t i = 0; i < n; ++i) out[i] = s[i] >= 1 ? Signal::Sell : b[i] >= 1 ? Signal::Buy : Signal::Hold;
      break;
  }
  return out;
}

}  // namespace

EngineResult<std::vector<Signal>> combine_signals(std::span<const DailyPrice> bars,
                                                  const StrategyComposition& composition, FastPaths fast_paths) {
  const auto& strategies = composition.strategies;
  if (strategies.empty()) return std::unexpected(EngineError::invalid_parameter("At least one strategy is required"));
  // A lone strategy needs no vote, since each mode would return its signal unchanged: with a count
  // of 1, half is 0, and 1 == 1, 1 > 0 and 1 >= 1 all hold.
  if (strategies.size() == 1) return generate_signals(bars, strategies.front(), fast_paths);
  // 255 is the largest count a byte holds. With 256 strategies a unanimous count would wrap to 0,
  // so longer lists take the wider type.
  if (strategies.size() <= 0xff) return vote_over_bars<std::uint8_t>(bars, composition, fast_paths);
  return vote_over_bars<std::uint32_t>(bars, composition, fast_paths);
}

// Hints come in strategy order, for RSI and MACD only, and a strategy listed twice gives its hint
// twice. They are advice for the reader and stop nothing.
std::vector<std::string> format_warmup_hints(std::span<const StrategyParams> strategies, std::size_t bar_count) {
  std::vector<std::string> hints;
  const std::uint64_t bars = bar_count;
  // Builds one line from the label, the recommended bars and the bars at hand: RSI(14) on 30 bars
  // reads "RSI(14): 42本推奨（現在30本）".
  auto hint = [&](std::string head, std::uint64_t recommended) {
    hints.push_back(std::move(head) + ": " + std::to_string(recommended) + "本推奨（現在" + std::to_string(bars) +
                    "本）");
  };
  for (const StrategyParams& strategy : strategies) {
    if (const auto* rsi = std::get_if<RsiReversalParams>(&strategy)) {
      // The period is widened before the multiplication so that a very large one cannot wrap.
      // Having exactly the recommended number of bars gives no hint.
      const std::uint64_t recommended = 3 * std::uint64_t{rsi->period};
      if (bars < recommended) hint("RSI(" + std::to_string(rsi->period) + ")", recommended);
    } else if (const auto* m = std::get_if<MacdParams>(&strategy)) {
      // The signal line is smoothed from the MACD line and needs bars of its own, so its period is
      // added: slow 26 and signal 9 recommend 3 x 26 + 9 = 87. The label names the slow period
      // only.
      const std::uint64_t recommended = 3 * std::uint64_t{m->slow_period} + m->signal_period;
      if (bars < recommended) hint("MACD(slow=" + std::to_string(m->slow_period) + ")", recommended);
    }
  }
  return hints;
}

}  // namespace kelvatro
