// Double-precision shadows of the indicators (RSI's Wilder averages, MACD's three EMAs, the stochastic
// oscillator's %K and %D) that decide a strategy's signals without the decimal arithmetic, when a proven
// bound on the shadow's distance from the exact decimal values shows that every comparison the rule needs
// comes out the same. Otherwise (a comparison too close to tell, or inputs for which the decimal path
// could overflow) they return nullopt and the decimal path decides, errors included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "engine/engine_error.h"
#include "engine/fast/scaled_series.h"
#include "model/market.h"

namespace kelvatro {

// The RsiReversal signals exactly as relative_strength_index(closes, period) compared with the two
// thresholds gives them; nullopt when the shadow cannot prove that for every bar.
std::optional<std::vector<Signal>> rsi_reversal_shadow(std::span<const DailyPrice> bars, std::uint32_t period,
                                                       Decimal oversold, Decimal overbought);
std::optional<std::vector<Signal>> rsi_reversal_shadow(SharedCloses& closes, std::uint32_t period, Decimal oversold,
                                                       Decimal overbought);

// The Macd signals exactly as the sign of macd(closes, fast, slow, signal).histogram gives them (fast < slow);
// nullopt when the shadow cannot prove every sign.
std::optional<std::vector<Signal>> macd_shadow(std::span<const DailyPrice> bars, std::uint32_t fast_period,
                                               std::uint32_t slow_period, std::uint32_t signal_period);
std::optional<std::vector<Signal>> macd_shadow(SharedCloses& closes, std::uint32_t fast_period,
                                               std::uint32_t slow_period, std::uint32_t signal_period);

// Each close as the nearest double to its mantissa divided by the nearest double to 10^scale (3u of the
// close), as the shadows read it.
std::vector<double> approximate_closes(SharedCloses& closes);

// The StochasticSignals signals exactly as stochastic(highs, lows, closes, k, d) compared with each other
// and the two thresholds gives them; nullopt when the shadow cannot prove that for every bar.
std::optional<std::vector<Signal>> stochastic_shadow(std::span<const DailyPrice> bars, std::uint32_t k_period,
                                                     std::uint32_t d_period, Decimal oversold, Decimal overbought);

}  // namespace kelvatro
