// Each signal generator over 5,000 and 50,000 synthetic daily bars with typical parameters, and the
// three-strategy vote, which is what a run's signal stage costs.
#include <benchmark/benchmark.h>

#include <map>

#include "engine/generators.h"
#include "engine_series_fixture.h"

namespace kelvatro::bench {
namespace {

// Times generate_signals for one strategy at a time and combine_signals for three strategies
// together. A case reads its bar count from state.range(0) and fetches the series ahead of its
// timing loop, so building the bars does not enter the figure. The series are kept in a map keyed
// by count and shared by the cases, so they all measure the same data. A std::map leaves its nodes
// in place, so a reference to the 5,000-bar series stays valid when the 50,000-bar one is added.
const std::vector<DailyPrice>& bars(std::size_t count) {
  static std::map<std::size_t, std::vector<DailyPrice>> cache;
  auto it = cache.find(count);
  if (it == cache.end()) it = cache.emplace(count, synthetic_bars(count)).first;
  return it->second;
}

Decimal whole(std::int64_t v) { return Decimal::from_i64(v); }

// The strategy's own parameter struct becomes a StrategyParams at the call, before the loop
// starts, so that conversion is not timed.
void run_generator(benchmark::State& state, const StrategyParams& params) {
  const auto& b = bars(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(generate_signals(b, params));
}

void BM_MovingAverageCross(benchmark::State& s) { run_generator(s, MovingAverageCrossParams{5, 25}); }
void BM_Breakout(benchmark::State& s) { run_generator(s, BreakoutParams{20, 10}); }
void BM_RsiReversal(benchmark::State& s) { run_generator(s, RsiReversalParams{14, whole(30), whole(70)}); }
void BM_BollingerBandsSignals(benchmark::State& s) { run_generator(s, BollingerBandsParams{20, whole(2)}); }
void BM_DeviationRate(benchmark::State& s) { run_generator(s, DeviationRateParams{25, whole(-5), whole(5)}); }
void BM_BuyAndHold(benchmark::State& s) { run_generator(s, BuyAndHoldParams{}); }
void BM_PeriodicBuy(benchmark::State& s) { run_generator(s, PeriodicBuyParams{20}); }
void BM_MacdSignals(benchmark::State& s) { run_generator(s, MacdParams{12, 26, 9}); }
void BM_StochasticSignals(benchmark::State& s) { run_generator(s, StochasticParams{14, 3, whole(20), whole(80)}); }
void BM_DonchianBreakout(benchmark::State& s) { run_generator(s, DonchianBreakoutParams{20}); }

// The three parameter sets equal those of the single cases above (5/25, 14/30/70 and 12/26/9), so
// this figure can be set against the sum of those three.
void BM_CombineMajorityOfThree(benchmark::State& state) {
  const auto& b = bars(static_cast<std::size_t>(state.range(0)));
  const StrategyComposition composition{
      {MovingAverageCrossParams{5, 25}, RsiReversalParams{14, whole(30), whole(70)}, MacdParams{12, 26, 9}},
      CombiningMode::Majority};
  for (auto _ : state) benchmark::DoNotOptimize(combine_signals(b, composition));
}

// Chains onto the object BENCHMARK returns: each use registers two runs, such as BM_Breakout/5000
// and BM_Breakout/50000. The argument is what state.range(0) reads, so a case registered without
// it has no bar count.
#define KELVATRO_BARS ->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_MovingAverageCross) KELVATRO_BARS;
BENCHMARK(BM_Breakout) KELVATRO_BARS;
BENCHMARK(BM_RsiReversal) KELVATRO_BARS;
BENCHMARK(BM_BollingerBandsSignals) KELVATRO_BARS;
BENCHMARK(BM_DeviationRate) KELVATRO_BARS;
BENCHMARK(BM_BuyAndHold) KELVATRO_BARS;
BENCHMARK(BM_PeriodicBuy) KELVATRO_BARS;
BENCHMARK(BM_MacdSignals) KELVATRO_BARS;
BENCHMARK(BM_StochasticSignals) KELVATRO_BARS;
BENCHMARK(BM_DonchianBreakout) KELVATRO_BARS;
BENCHMARK(BM_CombineMajorityOfThree) KELVATRO_BARS;
#undef KELVATRO_BARS

}  // namespace
}  // namespace kelvatro::bench
