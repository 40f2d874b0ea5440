// run_backtest_engine: the backtest itself. Checks the bars, takes one combined signal per bar, then walks
// the bars in date order simulating one account (protective exits, resting and new orders, fills, the
// equity of every bar), closes what is still open after the last bar and hands the curve and the trades
// to the metrics step. Pure and synchronous; the only shared thing it touches is the cancel flag.
#pragma once

#include <span>

#include "core/cancel_flag.h"
#include "engine/engine_config.h"
#include "engine/engine_error.h"
#include "engine/metrics.h"
#include "model/market.h"

namespace kelvatro {

// The run's output, or the first error: UnsortedPrices when a date is not strictly later than the one
// before, InsufficientData (need 1, got 0) for no bars, the signal step's own error, Cancelled when the
// flag is found set at the start of a bar, CalculationError on decimal overflow. Nothing partial is ever
// returned with an error.
EngineResult<BacktestOutput> run_backtest_engine(std::span<const DailyPrice> bars, const EngineConfig& config,
                                                 const CancelFlag& cancel);

// The bar loop alone, over signals already combined (signals[i] is bar i's; bars without one count as
// Hold). Expects bars in strictly increasing date order; no bars give InsufficientData (need 1, got 0).
EngineResult<BacktestOutput> run_bar_loop(std::span<const DailyPrice> bars, std::span<const Signal> signals,
                                          const EngineConfig& config, const CancelFlag& cancel);

}  // namespace kelvatro
