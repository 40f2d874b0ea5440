// The run-digest test's fixed bar sets and run cases, and a whole run written out in full (every equity
// value, trade and figure with its scale, or the error text): shared by the digest test and the test that
// holds the runs with and without the fast paths equal.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/signals.h"

namespace kelvatro::run_digest_cases {

// Generates repeatable price bars, pairs them with a fixed list of strategy runs and turns a run's
// result into one text. bar_sets builds each set through make_bars, run_cases lists the runs,
// config_of joins one set and one case into an engine configuration, and write_output flattens
// what the engine returns. Nothing here draws on a clock or an outside seed, so the same code
// gives the same text each time. Literals are parsed by dec, which dereferences the result
// unchecked, so its text must be a valid decimal.
inline Decimal dec(const char* text) { return *parse_decimal(text); }

// The name is half of the key under which the digest test finds its expected values, so renaming a
// set leaves its rows unmatched. Cash and lot travel with the bars because a price near 3 x 10^16
// needs far more cash than one near 2500.
struct BarSet {
  const char* name;
  std::vector<DailyPrice> bars;
  Decimal initial_cash;
  std::uint32_t lot;
};

// A random walk of `count` bars around `start` units of 10^-scale, daily steps up to `step` units, with
// every `coarse`-th bar written at `coarse_scale` fewer digits (its last digits dropped).
inline BarSet make_bars(const char* name, std::size_t count, unsigned __int128 start, std::uint64_t step,
                        std::uint32_t scale, std::size_t coarse, std::uint32_t coarse_drop, Decimal cash,
                        std::uint32_t lot) {
  BarSet set{name, {}, cash, lot};
  // The seed depends only on the count, so two sets of equal length would draw the same numbers,
  // and changing a count changes every bar of that set, not just the added ones.
  std::uint64_t state = 0x2545F4914F6CDD1Dull ^ count;
  // Joins the top 31 bits of two generator steps into one 62-bit number. The moduli used below
  // must stay under 2^62; the largest, 2 x 10^18 + 1, does.
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t high = state >> 33;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return high << 31 | state >> 33;
  };
  unsigned __int128 units = start;
  unsigned __int128 drop = 1;
  for (std::uint32_t i = 0; i < coarse_drop; ++i) drop *= 10;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t move = next() % (2 * step + 1);
    // A move of 0 to 2 x step, less step, gives a change of -step to +step. The comparison comes
    // before the subtraction because the units are unsigned and would wrap below zero. With start
    // 250000 and step 4000 the floor is 12500, taken whenever units + move is 16500 or less.
    units = units + move > step + start / 20 ? units + move - step : start / 20;
    auto price = [&](unsigned __int128 u) {
      // Only the written price loses digits; the walk keeps its full units. With scale 3 and a
      // drop of 2, 150123 becomes 1501 at scale 1, which is 150.1 instead of 150.123. A coarse of
      // 0 turns this off and must be tested first, or the remainder would divide by zero.
      if (coarse != 0 && i % coarse == 0) return *Decimal::from_parts(u / drop, scale - coarse_drop, false);
      return *Decimal::from_parts(u, scale, false);
    };
    DailyPrice bar;
    bar.date = Date::from_ymd(2001, 2, 5);
    // Two days are skipped after every five bars, so dates fall on weekdays: bar 4 is Friday the
    // 9th and bar 5 is Monday the 12th.
    bar.date.days += std::chrono::days(static_cast<int>(i + i / 5 * 2));
    const unsigned __int128 open = units + next() % (step + 1) - step / 2;
    const unsigned __int128 high = std::max(open, units) + next() % (step + 1);
    // The open lies at most step / 2 below the close and the low at most step / 2 below that, so
    // start / 20 must be at least step or the unsigned value could wrap. The tightest set, tiny,
    // has 615 against 300.
    const unsigned __int128 low = std::min(open, units) - next() % (step / 2 + 1);
    bar.open = price(open);
    bar.high = price(high);
    bar.low = price(low);
    bar.close = price(units);
    set.bars.push_back(bar);
  }
  return set;
}

inline const std::vector<BarSet>& bar_sets() {
  static const std::vector<BarSet> sets = {
      make_bars("prices", 700, 250000, 4000, 2, 0, 0, Decimal::from_i64(10'000'000), 100),
      make_bars("mixed scales", 400, 150000, 2500, 3, 3, 2, Decimal::from_i64(10'000'000), 100),
      make_bars("beyond 64 bits", 300, static_cast<unsigned __int128>(3000000000000000000ull) * 100,
                1000000000000000000ull, 4, 7, 4, dec("1000000000000000000000"), 1),
      make_bars("tiny", 250, 12300, 300, 6, 0, 0, Decimal::from_i64(10'000'000), 100),
  };
  return sets;
}

// The trailing comma keeps neighbours apart: without it 1 then 23 would read the same as 12 then
// 3.
inline void write(std::string& out, const Decimal& d) {
  out += to_string(d);
  out += ',';
}

// A failed run yields its error text, so an expected failure can be pinned like any result. The
// bars split curve, trades and figures; any change to this layout changes the digests of
// successful runs.
inline std::string write_output(const EngineResult<BacktestOutput>& result) {
  if (!result) return "error " + engine_error_text(result.error());
  std::string out;
  for (const Decimal& e : result->equity_curve) write(out, e);
  out += '|';
  for (const Trade& t : result->trades) {
    out += std::to_string(t.entry_date.days.time_since_epoch().count()) + ',' +
           std::to_string(t.exit_date.days.time_since_epoch().count()) + ',';
    write(out, t.entry_price);
    write(out, t.exit_price);
    write(out, t.net_profit);
    out +=
        std::to_string(t.quantity) + (t.direction == TradeDirection::Long ? "L" : "S") + t.legs_json.value_or("") + ';';
  }
  out += '|';
  for (const Decimal* d : {&result->total_return, &result->cagr, &result->max_drawdown, &result->win_rate,
                           &result->sharpe_ratio, &result->profit_factor, &result->avg_profit, &result->avg_loss}) {
    write(out, *d);
  }
  out += std::to_string(result->trade_count);
  return out;
}

// The defaults describe the plain run, so a case sets only what it varies.
struct RunCase {
  const char* name;
  std::vector<StrategyParams> strategies;
  CombiningMode mode = CombiningMode::Unanimous;
  OrderType order = {};
  std::uint32_t validity = 1;
  PositionSizing sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
  bool allow_short = false;
  std::optional<Decimal> stop_loss;
  std::optional<Decimal> take_profit;
  Decimal commission_minimum;
};

inline std::vector<RunCase> run_cases() {
  const StrategyParams ma{MovingAverageCrossParams{5, 25}};
  const StrategyParams rsi{RsiReversalParams{14, dec("30"), dec("70")}};
  const StrategyParams macd{MacdParams{12, 26, 9}};
  const StrategyParams bollinger{BollingerBandsParams{20, dec("2")}};
  const StrategyParams stochastic{StochasticParams{14, 3, dec("20"), dec("80")}};
  auto run = [](const char* name, std::vector<StrategyParams> strategies,
                CombiningMode mode = CombiningMode::Unanimous) {
    RunCase c;
    c.name = name;
    c.strategies = std::move(strategies);
    c.mode = mode;
    return c;
  };
  std::vector<RunCase> cases = {
      run("ma 5/25", {ma}),
      run("ma 10/30", {MovingAverageCrossParams{10, 30}}),
      run("ma 3/7", {MovingAverageCrossParams{3, 7}}),
      run("breakout", {BreakoutParams{20, 10}}),
      run("rsi", {rsi}),
      run("rsi 5", {RsiReversalParams{5, dec("25.5"), dec("74.5")}}),
      run("bollinger", {bollinger}),
      run("bollinger 14", {BollingerBandsParams{14, dec("1.5")}}),
      run("deviation", {DeviationRateParams{25, dec("-5"), dec("5")}}),
      run("deviation 7", {DeviationRateParams{7, dec("-1.5"), dec("1.5")}}),
      run("buy and hold", {BuyAndHoldParams{}}),
      run("periodic", {PeriodicBuyParams{20}}),
      run("macd", {macd}),
      run("macd 5/13/4", {MacdParams{5, 13, 4}}),
      run("stochastic", {stochastic}),
      run("stochastic 5/2", {StochasticParams{5, 2, dec("30"), dec("70")}}),
      run("donchian", {DonchianBreakoutParams{20}}),
      run("three unanimous", {ma, rsi, macd}, CombiningMode::Unanimous),
      run("three majority", {ma, rsi, macd}, CombiningMode::Majority),
      run("three any", {ma, rsi, macd}, CombiningMode::Any),
      run("two majority", {bollinger, stochastic}, CombiningMode::Majority),
  };
  // Each of these six reuses or varies a plain strategy and changes only the order, exits,
  // shorting, sizing or commission.
  RunCase limit = run("ma limit", {ma});
  limit.order = {OrderTypeKind::Limit, dec("0.01")};
  limit.validity = 2;
  RunCase stop = run("ma stop", {ma});
  stop.order = {OrderTypeKind::Stop, dec("0.005")};
  stop.validity = 0;
  RunCase rsi_short = run("rsi short with exits", {rsi});
  rsi_short.allow_short = true;
  rsi_short.stop_loss = dec("0.05");
  rsi_short.take_profit = dec("0.1");
  RunCase ma_short = run("ma short with exits", {ma});
  ma_short.allow_short = true;
  ma_short.stop_loss = dec("0.02");
  ma_short.take_profit = dec("0.03");
  RunCase shares = run("periodic fixed shares", {PeriodicBuyParams{7}});
  shares.sizing = {SizingType::FixedShares, 300, std::nullopt};
  RunCase amount = run("periodic fixed amount", {PeriodicBuyParams{9}});
  amount.sizing = {SizingType::FixedAmount, std::nullopt, dec("1000000")};
  amount.commission_minimum = dec("500");
  for (RunCase* c : {&limit, &stop, &rsi_short, &ma_short, &shares, &amount}) cases.push_back(*c);
  return cases;
}

// The engine configuration of one run case over one bar set.
inline EngineConfig config_of(const BarSet& set, const RunCase& c) {
  EngineConfig config;
  // Both ids are constant, so two configurations differ only by what the set and the case supply.
  config.backtest_id = 3;
  config.instrument_id = 4;
  config.strategy_composition = {c.strategies, c.mode};
  config.initial_cash = set.initial_cash;
  config.commission = {dec("0.001"), c.commission_minimum};
  config.slippage = {dec("0.0005")};
  config.position_sizing = c.sizing;
  config.lot_size = set.lot;
  config.order_validity_days = c.validity;
  config.order_type = c.order;
  config.allow_short = c.allow_short;
  config.stop_loss_pct = c.stop_loss;
  config.take_profit_pct = c.take_profit;
  return config;
}

}  // namespace kelvatro::run_digest_cases
