// The technical indicators the signal generators compare: rolling highest and lowest, simple and
// exponential moving averages, RSI, Bollinger bands, MACD and the stochastic oscillator. Pure functions
// over decimal series in bar order; every output has one optional entry per input element, absent until
// enough elements have been seen. Exact decimal arithmetic throughout, no floating point.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "engine/engine_error.h"

namespace kelvatro {

using IndicatorSeries = std::vector<std::optional<Decimal>>;

// Every period given here is at least 1; the generators refuse 0 before calling. A decimal overflow ends
// a computation with CalculationError naming the operation.

// Entry i is the largest (smallest) of values[i-period+1 .. i]; present from index period-1. Of equal
// values the highest takes the last and the lowest the first, which matters only for the scale shown.
IndicatorSeries rolling_highest(std::span<const Decimal> values, std::uint32_t period);
IndicatorSeries rolling_lowest(std::span<const Decimal> values, std::uint32_t period);

// Mean of the window on an exact running sum, one rounding division per entry; present from period-1.
EngineResult<IndicatorSeries> simple_moving_average(std::span<const Decimal> values, std::uint32_t period);

// Seeded with the mean of the first `period` values at index period-1, then
// value x alpha + previous x (1 - alpha), alpha = 2 / (period + 1) computed once.
EngineResult<IndicatorSeries> exponential_moving_average(std::span<const Decimal> values, std::uint32_t period);

// Wilder-smoothed RSI on the 0..100 scale; present from index `period` (absent throughout when there are
// no more closes than the period). 100 while the average loss is zero.
EngineResult<IndicatorSeries> relative_strength_index(std::span<const Decimal> closes, std::uint32_t period);

// Whether decimal_sqrt and bollinger_bands take their exact shortcuts: a proven start of the root
// (sqrt_start.h) and the window's sum of squares from running integer sums (bollinger_squares.h). The
// results are the same either way, digit, scale and error alike; Off is for the tests that show it.
enum class ExactShortcuts { On, Off };

struct BollingerBandsSeries {
  IndicatorSeries upper;
  IndicatorSeries lower;
};
// Middle band = SMA; half-width = multiplier x population standard deviation of the window, its sum of
// squares one product per close (rounded and overflowing as the formula puts them) and its root by
// decimal_sqrt.
EngineResult<BollingerBandsSeries> bollinger_bands(std::span<const Decimal> closes, std::uint32_t period,
                                                   Decimal multiplier, ExactShortcuts shortcuts = ExactShortcuts::On);

struct MacdSeries {
  IndicatorSeries macd_line;
  IndicatorSeries signal_line;
  IndicatorSeries histogram;
};
// Line = fast EMA - slow EMA; signal = EMA of the line's present values placed back; histogram = line -
// signal. With fast < slow the line starts at slow-1 and the signal at slow+signal-2.
EngineResult<MacdSeries> macd(std::span<const Decimal> closes, std::uint32_t fast_period, std::uint32_t slow_period,
                              std::uint32_t signal_period);

struct StochasticSeries {
  IndicatorSeries percent_k;
  IndicatorSeries percent_d;
};
// %K = (close - lowest low) / (highest high - lowest low) x 100 over k_period, exactly 50 on a flat
// window; %D = SMA of %K's present values over d_period, placed back.
EngineResult<StochasticSeries> stochastic(std::span<const Decimal> highs, std::span<const Decimal> lows,
                                          std::span<const Decimal> closes, std::uint32_t k_period,
                                          std::uint32_t d_period);

// Square root of x > 0 by Newton's iteration in decimal arithmetic, starting from x / 2 (x itself when
// that is 0) and stopping at the first guess a step leaves unchanged. CalculationError "Square root did
// not converge" after `max_refinements` steps that all changed the guess (999 in every computation;
// smaller only in tests). With the full allowance, a start within an ulp of the root is taken where it is
// proven to end on the same guess (sqrt_start.h), unless `shortcuts` is Off; the result is the same
// either way.
inline constexpr int kMaxSqrtRefinements = 999;
EngineResult<Decimal> decimal_sqrt(Decimal x, int max_refinements = kMaxSqrtRefinements,
                                   ExactShortcuts shortcuts = ExactShortcuts::On);

// Compaction: the present values of `series` in order, and the inverse that puts the k-th entry of
// `compacted` back at the position of the k-th present value of `shape` (other positions absent).
std::vector<Decimal> compact_present(const IndicatorSeries& series);
IndicatorSeries place_back(const IndicatorSeries& shape, const IndicatorSeries& compacted);

}  // namespace kelvatro
