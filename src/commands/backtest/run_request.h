// The checks a run definition passes before and while it is stored, shared by both run commands and the
// pre-run audit: the dates and strategy count (no database needed), the name, cash and exit levels with
// the conversion into a new `backtests` row, the fewest bars a composition can run on, and the engine
// configuration of a stored run.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "core/date.h"
#include "core/error.h"
#include "database/backtests.h"
#include "engine/engine_config.h"
#include "engine/request.h"

namespace kelvatro {

// The version stored with every new run.
inline constexpr std::string_view kEngineVersion = "1.0.0";
// Longest backtest name, counted in Unicode scalar values after trimming.
inline constexpr std::size_t kMaxBacktestNameLength = 100;

struct RunPeriod {
  Date from;
  Date to;
};

// The run's two dates, or the finished text the command replies unchanged, checked in this order:
// "Invalid date '{}': {}" for from_date then to_date (the text as sent, the date reader's reason),
// "from_date ({}) must be before to_date ({})" unless from < to, and "Strategy composition requires 1-3
// strategies, got {}".
std::expected<RunPeriod, std::string> validate_run_request(const RunBacktestRequest& request);

// The values of the run's new row, or Conversion with the text the command replies unchanged, checked in
// this order: "Name must not be empty" (after trimming Unicode white space), "Name exceeds maximum length
// of 100 characters", "initial_cash must be positive", "take_profit_pct must be positive" and
// "stop_loss_pct must be positive" (each only when given). The JSON columns keep every decimal with the
// scale it was sent with; a Market order stores no order_type_json.
AppResult<NewBacktest> build_new_backtest(const RunBacktestRequest& request, RunPeriod period);

// The fewest bars the composition can run on: the largest need of its strategies, 1 for none.
std::uint64_t required_bars(std::span<const StrategyParams> strategies);

// The engine configuration of the run stored under `backtest_id` (lot size and order validity 1 when
// the request leaves them out).
inline EngineConfig build_engine_config(const RunBacktestRequest& request, std::int64_t backtest_id) {
  return engine_config_from_request(request, backtest_id);
}

}  // namespace kelvatro
