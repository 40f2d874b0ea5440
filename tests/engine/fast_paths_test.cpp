// The fast paths against the exact path: every strategy and combination, run whole with the fast paths on
// and off, must give the same run digit for digit (every equity value, trade and figure, or the same
// error). Over the run-digest bar sets and over random series built to sit on decision boundaries: coarse
// ticks with exact ties, flat stretches, four-decimal pennies, values near and beyond 64-bit mantissas,
// with thresholds taken at the indicators' own values. Each fast path must also answer for a good share of
// the series, so that the comparison exercises it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "engine/decimal_ops.h"
#include "engine/fast/fast_signals.h"
#include "engine/generators.h"
#include "engine/indicators.h"
#include "engine/signals.h"
#include "tests/engine/run_digest_cases.h"

namespace kelvatro {
namespace {

using run_digest_cases::dec;
using run_digest_cases::write_output;

std::string run_text(std::span<const DailyPrice> bars, EngineConfig config, FastPaths fast_paths) {
  config.fast_paths = fast_paths;
  return write_output(run_backtest_engine(bars, config, make_cancel_flag()));
}

std::string letters(const EngineResult<std::vector<Signal>>& signals) {
  if (!signals) return "error: " + engine_error_text(signals.error());
  std::string out;
  for (Signal s : *signals) out += s == Signal::Buy ? 'B' : s == Signal::Sell ? 'S' : 'H';
  return out;
}

TEST(FastPaths, RunDigestBarSetsGiveTheSameRunsEitherWay) {
  for (const auto& set : run_digest_cases::bar_sets()) {
    for (const auto& c : run_digest_cases::run_cases()) {
      const EngineConfig config = run_digest_cases::config_of(set, c);
      ASSERT_EQ(run_text(set.bars, config, FastPaths::On), run_text(set.bars, config, FastPaths::Off))
          << set.name << ", " << c.name;
    }
  }
}

// A price as a whole number of units of 10^-scale.
Decimal units_at(unsigned __int128 units, std::uint32_t scale) { return *Decimal::from_parts(units, scale, false); }

enum class Regime { CoarseTicks, FlatStretches, Pennies, NearMantissaLimit, Count };

// Closes, highs and lows on one regime's grid, opens at the high or the low; in two of three series of
// every regime but the first (which has exact ties of its own) long flat stretches every few bars (equal
// closes, highs and lows, where a fast path must decline the exact ties that follow).
std::vector<DailyPrice> boundary_series(std::mt19937_64& rng, Regime regime, std::size_t count) {
  std::uint32_t scale = 0;
  unsigned __int128 tick = 1, level = 0;
  std::uint64_t reach = 2;  // the largest move, in ticks
  switch (regime) {
    case Regime::CoarseTicks:  // 5 or 10 yen, or half units: equal averages, RSI of exactly 50, %K of 0 or 100
      scale = static_cast<std::uint32_t>(rng() % 2);
      tick = scale == 0 ? (rng() % 2 ? 5 : 10) : 5;
      level = tick * (100 + rng() % 400);
      reach = 1 + rng() % 2;
      break;
    case Regime::FlatStretches:
      scale = static_cast<std::uint32_t>(rng() % 3);
      level = 1000 + rng() % 100000;
      reach = 1 + rng() % 40;
      break;
    case Regime::Pennies:  // four fraction digits moving by single units of the last
      scale = 4;
      level = 10'000 + rng() % 50'000'000;
      reach = 1 + rng() % 3;
      break;
    case Regime::NearMantissaLimit: {
      // Around 2^62 .. 2^64 as whole numbers at scale 0 to 4: inside, at or past the integer fast paths'
      // limits, some moving past them part way through the series.
      scale = static_cast<std::uint32_t>(rng() % 5);
      const int bits = 61 + static_cast<int>(rng() % 4);
      level = (static_cast<unsigned __int128>(1) << bits) - (rng() % 1'000'000);
      tick = static_cast<unsigned __int128>(1) << (rng() % 40);
      reach = 1 + rng() % 50;
      break;
    }
    case Regime::Count:
      break;
  }
  const bool flats = regime != Regime::CoarseTicks && rng() % 3 != 0;
  // Highs and lows a tick or two out (closes at the high or low, flat windows, %K of exactly 0, 50 or
  // 100) or, for every other series, up to 40 ticks out.
  const std::uint64_t spread = rng() % 2 ? 3 : 41;
  std::vector<DailyPrice> bars;
  const auto move = [&] {
    return static_cast<std::int64_t>(rng() % (2 * reach + 1)) - static_cast<std::int64_t>(reach);
  };
  const auto shifted = [&](unsigned __int128 base, std::int64_t ticks) {
    const unsigned __int128 step = tick * static_cast<unsigned __int128>(ticks < 0 ? -ticks : ticks);
    if (ticks >= 0) return base + step;
    return step < base ? base - step : base;
  };
  while (bars.size() < count) {
    if (flats && rng() % 25 == 0) {
      const std::size_t stretch = 5 + rng() % 40;
      for (std::size_t k = 0; k < stretch && !bars.empty() && bars.size() < count; ++k) {
        DailyPrice bar = bars.back();
        bar.open = bar.high = bar.low = bar.close;
        bars.push_back(bar);
      }
      continue;
    }
    level = shifted(level, move());
    DailyPrice bar;
    bar.close = units_at(level, scale);
    bar.high = units_at(shifted(level, static_cast<std::int64_t>(rng() % spread)), scale);
    bar.low = units_at(shifted(level, -static_cast<std::int64_t>(rng() % spread)), scale);
    bar.open = rng() % 2 ? bar.high : bar.low;
    bars.push_back(bar);
  }
  for (std::size_t i = 0; i < bars.size(); ++i) {
    bars[i].date = Date::from_ymd(2010, 1, 4);
    bars[i].date.days += std::chrono::days(static_cast<int>(i));
  }
  return bars;
}

std::vector<Decimal> column(std::span<const DailyPrice> bars, Decimal DailyPrice::*field) {
  std::vector<Decimal> out;
  for (const DailyPrice& bar : bars) out.push_back(bar.*field);
  return out;
}

const char* const kThresholds[] = {
    "1",  "20", "25", "30", "33.3333333333333333333333333333", "50", "66.6666666666666666666666666667",
    "70", "75", "80", "99"};

// Two thresholds 0 < low < high < 100: from the list, or (every other time) values the indicator itself
// takes on these bars, so that a bar lands exactly on one.
std::pair<Decimal, Decimal> thresholds(std::mt19937_64& rng, const IndicatorSeries* values) {
  std::vector<Decimal> inside;
  if (values != nullptr && rng() % 2) {
    for (const Decimal& v : compact_present(*values)) {
      if (Decimal{} < v && v < Decimal::from_u64(100)) inside.push_back(v);
    }
  }
  Decimal a, b;
  do {
    a = inside.size() > 1 ? inside[rng() % inside.size()] : dec(kThresholds[rng() % std::size(kThresholds)]);
    b = inside.size() > 1 ? inside[rng() % inside.size()] : dec(kThresholds[rng() % std::size(kThresholds)]);
    if (inside.size() > 1 && a == b) inside.clear();
  } while (a == b);
  if (b < a) std::swap(a, b);
  return {a, b};
}

std::uint32_t period(std::mt19937_64& rng, std::uint32_t largest) {
  return 1 + static_cast<std::uint32_t>(rng() % largest);
}

// Valid parameters of the strategy at `index` (the StrategyParams alternatives in order) for these bars.
StrategyParams random_params(std::mt19937_64& rng, std::size_t index, std::span<const DailyPrice> bars) {
  const std::vector<Decimal> closes = column(bars, &DailyPrice::close);
  switch (index) {
    case 0: {
      const std::uint32_t s = period(rng, 10);
      return MovingAverageCrossParams{s, s + period(rng, 25)};
    }
    case 1:
      return BreakoutParams{period(rng, 25), period(rng, 25)};
    case 2: {
      const std::uint32_t p = period(rng, 20);
      const auto rsi = relative_strength_index(closes, p);
      const auto [low, high] = thresholds(rng, rsi ? &*rsi : nullptr);
      return RsiReversalParams{p, low, high};
    }
    case 3: {
      const char* multipliers[] = {"0.5", "1", "1.5", "2", "2.5", "3", "0.0001"};
      return BollingerBandsParams{period(rng, 25), dec(multipliers[rng() % std::size(multipliers)])};
    }
    case 4: {
      const char* rates[] = {"-5", "-1.5", "-0.01", "0", "0.01", "1.5", "5"};
      Decimal a = dec(rates[rng() % std::size(rates)]), b = dec(rates[rng() % std::size(rates)]);
      if (a == b) b = *checked_add(a, dec("1"));
      if (b < a) std::swap(a, b);
      return DeviationRateParams{period(rng, 25), a, b};
    }
    case 5:
      return BuyAndHoldParams{};
    case 6:
      return PeriodicBuyParams{period(rng, 30)};
    case 7: {
      const std::uint32_t fast = period(rng, 12);
      return MacdParams{fast, fast + period(rng, 20), period(rng, 10)};
    }
    case 8: {
      const std::uint32_t k = period(rng, 15), d = period(rng, 5);
      const auto st = stochastic(column(bars, &DailyPrice::high), column(bars, &DailyPrice::low), closes, k, d);
      const auto [low, high] = thresholds(rng, st ? (rng() % 2 ? &st->percent_k : &st->percent_d) : nullptr);
      return StochasticParams{k, d, low, high};
    }
    default:
      return DonchianBreakoutParams{period(rng, 25)};
  }
}

constexpr std::size_t kStrategies = std::variant_size_v<StrategyParams>;

EngineConfig config_for(std::mt19937_64& rng, std::vector<StrategyParams> strategies, CombiningMode mode) {
  EngineConfig config;
  config.strategy_composition = {std::move(strategies), mode};
  config.initial_cash = dec("100000000000000000000000");
  config.commission = {dec("0.001"), Decimal{}};
  config.slippage = {dec("0.0005")};
  config.position_sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
  config.lot_size = 1;
  config.allow_short = rng() % 2 == 0;
  if (rng() % 3 == 0) config.stop_loss_pct = dec("0.03");
  return config;
}

TEST(FastPaths, BoundarySeriesGiveTheSameRunsEitherWay) {
  std::mt19937_64 rng(20261217);
  std::array<std::size_t, kStrategies> asked{}, answered{};
  std::size_t runs = 0;
  for (int series = 0; series < 480; ++series) {
    const auto regime = static_cast<Regime>(series % static_cast<int>(Regime::Count));
    const auto bars = boundary_series(rng, regime, 40 + rng() % 300);
    std::vector<StrategyParams> each;
    for (std::size_t s = 0; s < kStrategies; ++s) each.push_back(random_params(rng, s, bars));
    for (const StrategyParams& params : each) {
      // The signals themselves first (the clearer message), then the whole run.
      const auto fast = generate_signals(bars, params, FastPaths::On);
      const auto exact = generate_signals(bars, params, FastPaths::Off);
      ASSERT_EQ(letters(fast), letters(exact)) << "series " << series << ", strategy " << params.index();
      SharedCloses shared{bars, std::nullopt};
      ++asked[params.index()];
      answered[params.index()] += fast_signals(shared, params).has_value();
      const EngineConfig config = config_for(rng, {params}, CombiningMode::Unanimous);
      ASSERT_EQ(run_text(bars, config, FastPaths::On), run_text(bars, config, FastPaths::Off))
          << "series " << series << ", strategy " << params.index();
      ++runs;
    }
    // Two or three of them combined, in every mode; the fast strategies more often than not.
    for (const CombiningMode mode : {CombiningMode::Unanimous, CombiningMode::Majority, CombiningMode::Any}) {
      std::vector<StrategyParams> strategies;
      const std::size_t size = 2 + rng() % 2;
      const std::size_t fast_ones[] = {0, 2, 3, 7, 8};
      for (std::size_t k = 0; k < size; ++k) {
        strategies.push_back(each[rng() % 3 ? fast_ones[rng() % 5] : rng() % kStrategies]);
      }
      const EngineConfig config = config_for(rng, strategies, mode);
      ASSERT_EQ(run_text(bars, config, FastPaths::On), run_text(bars, config, FastPaths::Off))
          << "series " << series << ", combination in mode " << static_cast<int>(mode);
      ++runs;
    }
  }
  // Each strategy with a fast path had it answer for at least a tenth of the series (the exact ties make
  // it decline the others); the strategies without one never.
  for (std::size_t s = 0; s < kStrategies; ++s) {
    const bool has_fast_path = s == 0 || s == 2 || s == 3 || s == 4 || s == 7 || s == 8;
    if (has_fast_path) {
      EXPECT_GT(answered[s] * 10, asked[s]) << "strategy " << s << ": " << answered[s] << " of " << asked[s];
    } else {
      EXPECT_EQ(answered[s], 0u) << "strategy " << s;
    }
  }
  EXPECT_GT(runs, 6000u);
}

// Six-decimal raw prices adjusted as a file's adjusted closes adjust them: each price times adjusted close
// / close (a 28-digit quotient, so 28-digit prices), the adjusted close (close x a factor stepping up each
// quarter, rounded to six digits) kept as given, or (`wide_closes`, as a split or dividend adjustment
// leaves it) multiplied too.
std::vector<DailyPrice> adjusted_series(std::mt19937_64& rng, std::size_t count, bool wide_closes) {
  const auto micros = [](std::int64_t units) { return units_at(static_cast<unsigned __int128>(units), 6); };
  const std::int64_t step = 200'000 + static_cast<std::int64_t>(rng() % 3'000'000);
  std::int64_t close = 20'000'000 + static_cast<std::int64_t>(rng() % 400'000'000);
  std::int64_t factor_ppm = 700'000 + static_cast<std::int64_t>(rng() % 250'000);
  std::vector<DailyPrice> bars(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 63 == 62) factor_ppm = std::min<std::int64_t>(1'000'000, factor_ppm + 4'000);
    const auto move = [&] { return static_cast<std::int64_t>(rng() % (2 * step + 1)) - step; };
    const std::int64_t open = std::max<std::int64_t>(1'000'000, close + move() / 4);
    close = std::max<std::int64_t>(1'000'000, close + move());
    const std::int64_t high = std::max(open, close) + static_cast<std::int64_t>(rng() % step);
    const std::int64_t dip = static_cast<std::int64_t>(rng() % step);
    const std::int64_t low = std::max<std::int64_t>(500'000, std::min(open, close) - dip);
    const __int128 scaled = static_cast<__int128>(close) * factor_ppm;
    const auto adjusted = static_cast<std::int64_t>((scaled + 500'000) / 1'000'000);
    const Decimal f = *checked_div(micros(adjusted), micros(close));
    DailyPrice& bar = bars[i];
    bar.open = *checked_mul(micros(open), f);
    bar.high = *checked_mul(micros(high), f);
    bar.low = *checked_mul(micros(low), f);
    bar.close = wide_closes ? *checked_mul(micros(close), f) : micros(adjusted);
    bar.date = Date::from_ymd(2010, 1, 4);
    bar.date.days += std::chrono::days(static_cast<int>(i));
  }
  return bars;
}

TEST(FastPaths, AdjustedSeriesGiveTheSameRunsEitherWay) {
  std::mt19937_64 rng(35028);
  std::array<std::size_t, kStrategies> asked{}, answered{};
  for (int series = 0; series < 120; ++series) {
    const bool wide_closes = series % 2 == 1;
    const auto bars = adjusted_series(rng, 60 + rng() % 300, wide_closes);
    for (std::size_t s = 0; s < kStrategies; ++s) {
      const StrategyParams params = random_params(rng, s, bars);
      const auto fast = generate_signals(bars, params, FastPaths::On);
      ASSERT_EQ(letters(fast), letters(generate_signals(bars, params, FastPaths::Off)))
          << "series " << series << ", strategy " << s;
      if (!wide_closes) {
        SharedCloses shared{bars, std::nullopt};
        ++asked[s];
        answered[s] += fast_signals(shared, params).has_value();
      }
      const EngineConfig config = config_for(rng, {params}, CombiningMode::Unanimous);
      ASSERT_EQ(run_text(bars, config, FastPaths::On), run_text(bars, config, FastPaths::Off))
          << "series " << series << ", strategy " << s;
    }
  }
  // On the adjusted closes as a file gives them the fast paths answer as on raw prices; the 28-digit
  // opens, highs and lows are the bar loop's.
  for (const std::size_t s : {0, 2, 4, 7}) {
    EXPECT_GT(answered[s] * 2, asked[s]) << "strategy " << s << ": " << answered[s] << " of " << asked[s];
  }
}

// The deviation rate's shadow with its thresholds at rates the series itself takes, so that bars sit
// exactly on them (and must be decided by the decimal rate), on the boundary series and the adjusted ones.
TEST(FastPaths, DeviationRatesOnTheSeriesOwnRatesGiveTheSameSignals) {
  std::mt19937_64 rng(20261218);
  std::size_t asked = 0, answered = 0;
  for (int series = 0; series < 240; ++series) {
    const auto regime = static_cast<Regime>(series % static_cast<int>(Regime::Count));
    const auto bars = series % 5 == 4 ? adjusted_series(rng, 60 + rng() % 300, series % 2 == 1)
                                      : boundary_series(rng, regime, 40 + rng() % 300);
    const std::vector<Decimal> closes = column(bars, &DailyPrice::close);
    const std::uint32_t p = period(rng, 25);
    const auto averages = simple_moving_average(closes, p);
    ASSERT_TRUE(averages.has_value());
    // The rates as the decimal path computes them, two of them as the thresholds.
    std::vector<Decimal> rates;
    DecimalOps ops;
    for (std::size_t i = 0; i < closes.size(); ++i) {
      const auto& m = (*averages)[i];
      if (m && !m->is_zero()) rates.push_back(ops.mul(ops.div(ops.sub(closes[i], *m), *m), Decimal::from_u64(100)));
    }
    ASSERT_FALSE(ops.failed());
    if (rates.empty()) continue;
    Decimal low = rates[rng() % rates.size()], high = rates[rng() % rates.size()];
    if (high < low) std::swap(low, high);
    if (low == high) high = *checked_add(high, dec("0.5"));
    const StrategyParams params = DeviationRateParams{p, low, high};
    ASSERT_EQ(letters(generate_signals(bars, params, FastPaths::On)),
              letters(generate_signals(bars, params, FastPaths::Off)))
        << "series " << series;
    SharedCloses shared{bars, std::nullopt};
    ++asked;
    answered += fast_signals(shared, params).has_value();
    const EngineConfig config = config_for(rng, {params}, CombiningMode::Unanimous);
    ASSERT_EQ(run_text(bars, config, FastPaths::On), run_text(bars, config, FastPaths::Off)) << "series " << series;
  }
  EXPECT_GT(answered * 2, asked) << answered << " of " << asked;
}

// Edge series of the deviation rate's shadow, each with the fast paths on and off: an average of zero
// between two bars whose rates would cross a threshold (no rate there, so no signal after it), closes of
// either sign, and a rate beyond the decimal range (the decimal path's error, which the shadow must leave
// to it).
TEST(FastPaths, DeviationRateEdgeSeries) {
  struct Case {
    const char* name;
    std::vector<const char*> closes;
    std::uint32_t period;
    const char* buy;
    const char* sell;
    const char* expected;
  };
  const Case cases[] = {
      {"zero_average_between_crossing_rates", {"10", "12", "-12", "2", "3"}, 2, "-5", "5", "HHHHS"},
      {"negative_closes", {"-10", "-12", "-9", "-9", "-13", "-8"}, 2, "-10", "10", "HHBHSB"},
      {"rate_beyond_the_decimal_range",
       {"100000000000000000000", "-99999999999999999999.9999999", "1"},
       2,
       "-5",
       "5",
       "error: Calculation error: Multiplication overflowed"},
  };
  for (const Case& c : cases) {
    std::vector<DailyPrice> bars(c.closes.size());
    for (std::size_t i = 0; i < bars.size(); ++i) {
      bars[i].open = bars[i].high = bars[i].low = bars[i].close = dec(c.closes[i]);
      bars[i].date = Date::from_ymd(2024, 1, 1);
      bars[i].date.days += std::chrono::days(static_cast<int>(i));
    }
    const StrategyParams params = DeviationRateParams{c.period, dec(c.buy), dec(c.sell)};
    const std::string exact = letters(generate_signals(bars, params, FastPaths::Off));
    EXPECT_EQ(exact, c.expected) << c.name;
    EXPECT_EQ(letters(generate_signals(bars, params, FastPaths::On)), exact) << c.name;
  }
}

}  // namespace
}  // namespace kelvatro
