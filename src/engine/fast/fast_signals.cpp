// Which fast path answers for which strategy. Each path's proof that it gives the exact path's signals
// whenever it answers is on top of its own file: the moving-average cross on exact sums
// (scaled_series.cpp), RSI, MACD and the stochastic oscillator on double shadows (shadow_signals.cpp),
// the Bollinger bands on a double shadow of the exact bands' inputs (bollinger_shadow.cpp), the deviation
// rate on a double shadow of the rate over the exact average (deviation_shadow.cpp). The other strategies
// have none: their decimal work is a comparison per bar already.
#include "engine/fast/fast_signals.h"

#include "engine/fast/bollinger_shadow.h"
#include "engine/fast/deviation_shadow.h"
#include "engine/fast/shadow_signals.h"

namespace kelvatro {
namespace {

std::optional<std::vector<Signal>> fast_signals_for(SharedCloses& shared, const MovingAverageCrossParams& p) {
  return moving_average_cross_exact(shared, p.short_period, p.long_period);
}

std::optional<std::vector<Signal>> fast_signals_for(SharedCloses& shared, const RsiReversalParams& p) {
  return rsi_reversal_shadow(shared, p.period, p.oversold, p.overbought);
}

// The bars' closes, for the paths that take them as a list of their own.
std::vector<Decimal> closes_of(const SharedCloses& shared) {
  std::vector<Decimal> closes;
  closes.reserve(shared.bars.size());
  for (const DailyPrice& bar : shared.bars) closes.push_back(bar.close);
  return closes;
}

std::optional<std::vector<Signal>> fast_signals_for(SharedCloses& shared, const BollingerBandsParams& p) {
  return bollinger_shadow(closes_of(shared), p.period, p.std_dev_multiplier);
}

std::optional<std::vector<Signal>> fast_signals_for(SharedCloses& shared, const DeviationRateParams& p) {
  return deviation_rate_shadow(closes_of(shared), p.period, p.buy_threshold, p.sell_threshold);
}

std::optional<std::vector<Signal>> fast_signals_for(SharedCloses& shared, const MacdParams& p) {
  return macd_shadow(shared, p.fast_period, p.slow_period, p.signal_period);
}

std::optional<std::vector<Signal>> fast_signals_for(SharedCloses& shared, const StochasticParams& p) {
  return stochastic_shadow(shared.bars, p.k_period, p.d_period, p.oversold, p.overbought);
}

template <class Params>
std::optional<std::vector<Signal>> fast_signals_for(SharedCloses&, const Params&) {
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<Signal>> fast_signals(SharedCloses& shared, const StrategyParams& params) {
  return std::visit([&](const auto& p) { return fast_signals_for(shared, p); }, params);
}

}  // namespace kelvatro
