// EngineConfig: what one run of the engine is told, taken from the RunBacktestRequest and the id of the
// run's stored row. The engine only reads it; it holds the request's parts by value so a background run
// owns everything it needs.
#pragma once

#include <cstdint>
#include <optional>

#include "core/decimal.h"
#include "engine/request.h"

namespace kelvatro {

// Whether the signal generators may take their fast paths (engine/fast/), which give the same signals as
// the exact path wherever they answer. Off only to hold the two equal in tests.
enum class FastPaths : bool { Off, On };

struct EngineConfig {
  std::int64_t backtest_id = 0;
  std::int64_t instrument_id = 0;
  StrategyComposition strategy_composition;
  Decimal initial_cash;
  CommissionConfig commission;
  SlippageConfig slippage;
  PositionSizing position_sizing;
  // Trading unit in shares; 0 is treated as 1.
  std::uint32_t lot_size = 1;
  // Further bars a Limit or Stop order keeps trying after the bar it was placed; 0 cancels it at once.
  std::uint32_t order_validity_days = 1;
  // Fractions of the average entry price.
  std::optional<Decimal> stop_loss_pct;
  std::optional<Decimal> take_profit_pct;
  OrderType order_type;
  bool allow_short = false;
  FastPaths fast_paths = FastPaths::On;
};

// The configuration both run commands use: lot size and order validity default to 1 when the request
// leaves them out; every other field is the request's own.
inline EngineConfig engine_config_from_request(const RunBacktestRequest& request, std::int64_t backtest_id) {
  EngineConfig config;
  config.backtest_id = backtest_id;
  config.instrument_id = request.instrument_id;
  config.strategy_composition = request.strategy_composition;
  config.initial_cash = request.initial_cash;
  config.commission = request.commission;
  config.slippage = request.slippage;
  config.position_sizing = request.position_sizing;
  config.lot_size = request.lot_size.value_or(1);
  config.order_validity_days = request.order_validity_days.value_or(1);
  config.stop_loss_pct = request.stop_loss_pct;
  config.take_profit_pct = request.take_profit_pct;
  config.order_type = request.order_type;
  config.allow_short = request.allow_short;
  return config;
}

}  // namespace kelvatro
