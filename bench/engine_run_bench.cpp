// One whole run as the run commands make it: an SMA(10/30) cross over 5,000 synthetic daily bars, AllIn,
// commission 0.001, slippage 0.001, lot 100, the engine plus the metrics step, in exact decimals; the same
// run with each of the other nine strategies, and with three of them combined by majority. Beside it, its
// two halves (signals alone, the bar loop and metrics alone, and of those the Sharpe ratio and drawdown
// alone) and the same strategy written as a plain double-precision loop, so one run shows what exactness
// costs. The SMA run and the double loop also at 5,000 and 500,000 bars (the cost per bar as the series
// grows), and over a US-shaped history with six fraction digits, raw and adjusted by its own adjusted
// closes (28-digit prices, as a run on the adjusted series reads them). Bars per second as items.
// This run keeps no per-run buffers but its output (the Sharpe ratio's returns are reused per thread), so
// its figures are the same under the allocator's defaults and under the setting the application applies
// at start, which engine_app_allocator_bench.cpp applies to this binary.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/generators.h"
#include "engine/metrics.h"
#include "engine/signals.h"
#include "engine_series_fixture.h"

namespace kelvatro::bench {
namespace {

constexpr std::size_t kBars = 5000;

const std::vector<DailyPrice>& run_bars() {
  static const std::vector<DailyPrice> bars = synthetic_bars(kBars);
  return bars;
}

EngineConfig config_with(StrategyParams strategy) {
  EngineConfig config;
  config.backtest_id = 1;
  config.instrument_id = 1;
  config.strategy_composition = {{std::move(strategy)}, CombiningMode::Unanimous};
  config.initial_cash = Decimal::from_i64(10'000'000);
  config.commission = {*parse_decimal("0.001"), Decimal{}};
  config.slippage = {*parse_decimal("0.001")};
  config.position_sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
  config.lot_size = 100;
  config.order_validity_days = 1;
  return config;
}

EngineConfig sma_config() { return config_with(MovingAverageCrossParams{10, 30}); }

// The series of the cases with a bar count: the synthetic one, or the US history raw or adjusted.
enum class Series { Synthetic, UsRaw, UsAdjusted };

const std::vector<DailyPrice>& series_bars(Series series, std::size_t count) {
  static std::map<std::pair<Series, std::size_t>, std::vector<DailyPrice>> made;
  auto [at, fresh] = made.try_emplace({series, count});
  if (fresh) {
    at->second =
        series == Series::Synthetic ? synthetic_bars(count) : us_history_bars(count, series == Series::UsAdjusted);
  }
  return at->second;
}

// A whole run of `config` over `bars`: the SMA cross, and each of the other strategies at its usual
// parameters to read beside it.
void run_whole(benchmark::State& state, const EngineConfig& config, const std::vector<DailyPrice>& bars = run_bars()) {
  const CancelFlag cancel = make_cancel_flag();
  for (auto _ : state) {
    auto output = run_backtest_engine(bars, config, cancel);
    if (!output) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(output);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}

Decimal whole(std::int64_t v) { return Decimal::from_i64(v); }

void BM_EngineRunSma10x30(benchmark::State& state) { run_whole(state, sma_config()); }
void BM_EngineRunRsi14(benchmark::State& state) {
  run_whole(state, config_with(RsiReversalParams{14, whole(30), whole(70)}));
}
void BM_EngineRunMacd12x26x9(benchmark::State& state) { run_whole(state, config_with(MacdParams{12, 26, 9})); }
void BM_EngineRunStochastic14x3(benchmark::State& state) {
  run_whole(state, config_with(StochasticParams{14, 3, whole(20), whole(80)}));
}
void BM_EngineRunBollinger20x2(benchmark::State& state) {
  run_whole(state, config_with(BollingerBandsParams{20, whole(2)}));
}
void BM_EngineRunBreakout20x10(benchmark::State& state) { run_whole(state, config_with(BreakoutParams{20, 10})); }
void BM_EngineRunDeviationRate25(benchmark::State& state) {
  run_whole(state, config_with(DeviationRateParams{25, whole(-5), whole(5)}));
}
void BM_EngineRunBuyAndHold(benchmark::State& state) { run_whole(state, config_with(BuyAndHoldParams{})); }
void BM_EngineRunPeriodicBuy20(benchmark::State& state) { run_whole(state, config_with(PeriodicBuyParams{20})); }
void BM_EngineRunDonchian20(benchmark::State& state) { run_whole(state, config_with(DonchianBreakoutParams{20})); }

// SMA 10/30, RSI 14 and MACD 12/26/9 by majority in one run: to read beside the sum of their three runs.
void BM_EngineRunMajoritySmaRsiMacd(benchmark::State& state) {
  EngineConfig config = sma_config();
  config.strategy_composition = {
      {MovingAverageCrossParams{10, 30}, RsiReversalParams{14, whole(30), whole(70)}, MacdParams{12, 26, 9}},
      CombiningMode::Majority};
  run_whole(state, config);
}

void BM_EngineSignalsOnlySma10x30(benchmark::State& state) {
  const auto& bars = run_bars();
  const EngineConfig config = sma_config();
  for (auto _ : state) benchmark::DoNotOptimize(combine_signals(bars, config.strategy_composition));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}

void BM_EngineLoopAndMetricsSma10x30(benchmark::State& state) {
  const auto& bars = run_bars();
  const EngineConfig config = sma_config();
  const CancelFlag cancel = make_cancel_flag();
  const std::vector<Signal> signals = *combine_signals(bars, config.strategy_composition);
  for (auto _ : state) {
    auto output = run_bar_loop(bars, signals, config, cancel);
    if (!output) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(output);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}

// The metrics step's two per-bar figures alone, over the equity curve of the SMA run: what is left of the
// loop-and-metrics case is the bar loop and its fills.
void BM_EngineSharpeAndDrawdownSma10x30(benchmark::State& state) {
  const auto& bars = run_bars();
  const EngineConfig config = sma_config();
  const std::vector<Signal> signals = *combine_signals(bars, config.strategy_composition);
  const BacktestOutput output = *run_bar_loop(bars, signals, config, make_cancel_flag());
  for (auto _ : state) {
    benchmark::DoNotOptimize(sharpe_ratio(output.equity_curve));
    benchmark::DoNotOptimize(max_drawdown(output.equity_curve));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}

// The same run in doubles: running-sum SMAs, Market fills at the next open, AllIn in whole lots with
// both costs, long only, equity per bar, then total return, drawdown, Sharpe and the trade figures.
struct PlainRun {
  double total_return = 0, max_drawdown = 0, sharpe = 0, win_rate = 0, profit_factor = 0;
  int trades = 0;
};

// Kept out of line, so that its instructions can be counted apart from the setup.
[[gnu::noinline]] PlainRun plain_double_run(const std::vector<double>& open, const std::vector<double>& close) {
  const std::size_t n = close.size();
  const double rate = 0.001, slip = 0.001, lot = 100, initial = 10'000'000;
  std::vector<double> equity(n);
  double cash = initial, quantity = 0, entry_value = 0, entry_costs = 0;
  double short_sum = 0, long_sum = 0, prev_short = 0, prev_long = 0;
  int signal = 0;  // of the previous bar: 1 buy, -1 sell
  int wins = 0, trades = 0;
  double gross_profit = 0, gross_loss = 0;
  auto close_trade = [&](double price) {
    const double value = quantity * price, costs = value * (rate + slip);
    const double net = value - entry_value - costs - entry_costs;
    cash += value - costs;
    ++trades;
    if (net > 0) ++wins, gross_profit += net;
    if (net < 0) gross_loss -= net;
    quantity = 0;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= 1 && signal == 1 && quantity == 0) {
      const double lots = std::floor(cash / (open[i] * (1 + rate + slip)) / lot);
      if (lots >= 1) {
        quantity = lots * lot;
        entry_value = quantity * open[i];
        entry_costs = entry_value * (rate + slip);
        cash -= entry_value + entry_costs;
      }
    } else if (i >= 1 && signal == -1 && quantity > 0) {
      close_trade(open[i]);
    }
    short_sum += close[i];
    long_sum += close[i];
    if (i >= 10) short_sum -= close[i - 10];
    if (i >= 30) long_sum -= close[i - 30];
    const double s = short_sum / 10, l = long_sum / 30;
    signal = 0;
    if (i >= 30) {
      if (prev_short <= prev_long && s > l) signal = 1;
      if (prev_short >= prev_long && s < l) signal = -1;
    }
    prev_short = s;
    prev_long = l;
    equity[i] = cash + quantity * close[i];
  }
  if (quantity > 0) {
    close_trade(close[n - 1]);
    equity[n - 1] = cash;
  }
  PlainRun run;
  run.total_return = (equity[n - 1] - initial) / initial;
  double peak = equity[0], sum = 0, squares = 0;
  std::vector<double> returns(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (equity[i] > peak) peak = equity[i];
    if (peak > 0) run.max_drawdown = std::max(run.max_drawdown, (peak - equity[i]) / peak);
    if (i >= 1) sum += returns[i - 1] = equity[i - 1] == 0 ? 0 : (equity[i] - equity[i - 1]) / equity[i - 1];
  }
  const double mean = sum / static_cast<double>(n - 1);
  for (double r : returns) squares += (r - mean) * (r - mean);
  const double deviation = std::sqrt(squares / static_cast<double>(n - 2));
  run.sharpe = deviation < 1e-15 ? 0 : mean / deviation * 15.874507866387544;
  run.trades = trades;
  run.win_rate = trades ? static_cast<double>(wins) / trades : 0;
  run.profit_factor = gross_loss != 0 ? gross_profit / gross_loss : gross_profit > 0 ? 9999 : 0;
  return run;
}

void plain_loop_over(benchmark::State& state, const std::vector<DailyPrice>& bars) {
  std::vector<double> open, close;
  for (const auto& bar : bars) {
    open.push_back(decimal_to_double(bar.open));
    close.push_back(decimal_to_double(bar.close));
  }
  for (auto _ : state) benchmark::DoNotOptimize(plain_double_run(open, close));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * bars.size()));
}

void BM_PlainDoubleLoopSma10x30(benchmark::State& state) { plain_loop_over(state, run_bars()); }

std::size_t bar_count(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)); }

// The SMA run and its double loop by bar count: the synthetic series, then the US history raw and adjusted.
void BM_EngineRunSma10x30Bars(benchmark::State& state) {
  run_whole(state, sma_config(), series_bars(Series::Synthetic, bar_count(state)));
}
void BM_PlainDoubleLoopSma10x30Bars(benchmark::State& state) {
  plain_loop_over(state, series_bars(Series::Synthetic, bar_count(state)));
}
void BM_EngineRunSma10x30UsRaw(benchmark::State& state) {
  run_whole(state, sma_config(), series_bars(Series::UsRaw, bar_count(state)));
}
void BM_EngineRunSma10x30UsAdjusted(benchmark::State& state) {
  run_whole(state, sma_config(), series_bars(Series::UsAdjusted, bar_count(state)));
}
void BM_PlainDoubleLoopSma10x30UsAdjusted(benchmark::State& state) {
  plain_loop_over(state, series_bars(Series::UsAdjusted, bar_count(state)));
}

BENCHMARK(BM_EngineRunSma10x30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunRsi14)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunMacd12x26x9)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunStochastic14x3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunBollinger20x2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunBreakout20x10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunDeviationRate25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunBuyAndHold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunPeriodicBuy20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunDonchian20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunMajoritySmaRsiMacd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSignalsOnlySma10x30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineLoopAndMetricsSma10x30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineSharpeAndDrawdownSma10x30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDoubleLoopSma10x30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunSma10x30Bars)->Arg(5000)->Arg(500'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDoubleLoopSma10x30Bars)->Arg(5000)->Arg(500'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunSma10x30UsRaw)->Arg(5000)->Arg(500'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRunSma10x30UsAdjusted)->Arg(5000)->Arg(500'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainDoubleLoopSma10x30UsAdjusted)->Arg(5000)->Arg(500'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvatro::bench
