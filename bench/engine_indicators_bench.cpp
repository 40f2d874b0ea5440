// Each indicator over 5,000 (about twenty years of trading days) and 50,000 synthetic daily closes, with
// the periods the strategies use by default.
#include <benchmark/benchmark.h>

#include <map>

#include "engine/indicators.h"
#include "engine_series_fixture.h"

namespace kelvatro::bench {
namespace {

// Times the indicator functions directly on price columns, without the signal logic that uses
// them. The synthetic bars are split into separate high, low and close vectors, since the
// indicators take plain series of values and not whole bars. A case looks up its columns by bar
// count before its timing loop, and the first one to ask for a count pays for building them
// outside the measured time. Later cases with that count reuse the same vectors.
struct Columns {
  std::vector<Decimal> highs, lows, closes;
};

const Columns& columns(std::size_t count) {
  static std::map<std::size_t, Columns> cache;
  auto it = cache.find(count);
  if (it == cache.end()) {
    // One pass fills the three vectors in step, so they have equal length and index i is the same
    // bar in each; the stochastic case, which passes all three together, needs this.
    Columns c;
    for (const auto& bar : synthetic_bars(count)) {
      c.highs.push_back(bar.high);
      c.lows.push_back(bar.low);
      c.closes.push_back(bar.close);
    }
    // Moves the filled vectors into the map, so the columns are not copied; the map node then
    // keeps its address for the references handed out.
    it = cache.emplace(count, std::move(c)).first;
  }
  return it->second;
}

void BM_RollingHighest(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(rolling_highest(c.highs, 20));
}
void BM_RollingLowest(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(rolling_lowest(c.lows, 20));
}
void BM_SimpleMovingAverage(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(simple_moving_average(c.closes, 25));
}
void BM_ExponentialMovingAverage(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(exponential_moving_average(c.closes, 12));
}
void BM_RelativeStrengthIndex(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(relative_strength_index(c.closes, 14));
}
void BM_BollingerBands(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  // Made once before the loop, so the integer conversion is not counted with the bands.
  const Decimal two = Decimal::from_u64(2);
  for (auto _ : state) benchmark::DoNotOptimize(bollinger_bands(c.closes, 20, two));
}
void BM_Macd(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(macd(c.closes, 12, 26, 9));
}
void BM_Stochastic(benchmark::State& state) {
  const auto& c = columns(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(stochastic(c.highs, c.lows, c.closes, 14, 3));
}

// The two sizes are a factor of ten apart: an indicator with a constant cost per bar should take
// about ten times as long at 50,000, and a clearly larger ratio points to work that grows with the
// series.
#define KELVATRO_BARS ->Arg(5000)->Arg(50000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_RollingHighest) KELVATRO_BARS;
BENCHMARK(BM_RollingLowest) KELVATRO_BARS;
BENCHMARK(BM_SimpleMovingAverage) KELVATRO_BARS;
BENCHMARK(BM_ExponentialMovingAverage) KELVATRO_BARS;
BENCHMARK(BM_RelativeStrengthIndex) KELVATRO_BARS;
BENCHMARK(BM_BollingerBands) KELVATRO_BARS;
BENCHMARK(BM_Macd) KELVATRO_BARS;
BENCHMARK(BM_Stochastic) KELVATRO_BARS;
#undef KELVATRO_BARS

}  // namespace
}  // namespace kelvatro::bench
