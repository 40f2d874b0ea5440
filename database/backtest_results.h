// Row access of `backtest_results`, one row per finished run: the write record NewBacktestResult, its
// insert, the row mapper and the read by the run's id. The curve and date columns hold compact JSON
// texts; writing and decoding them is the caller's business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/decimal.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/backtest.h"

namespace kelvatro {

// The values of a new `backtest_results` row, in column order. The curve and date columns hold the
// compact JSON texts already written.
struct NewBacktestResult {
  std::int64_t backtest_id = 0;
  Decimal total_return;
  Decimal cagr;
  Decimal max_drawdown;
  Decimal win_rate;
  std::int64_t trade_count = 0;
  Decimal sharpe_ratio;
  Decimal profit_factor;
  Decimal avg_profit;
  Decimal avg_loss;
  std::optional<Decimal> benchmark_return;
  std::optional<Decimal> excess_return;
  std::string equity_curve_json;
  std::string equity_curve_dates_json;
  std::optional<std::string> benchmark_equity_curve_json;
  std::optional<std::string> benchmark_equity_dates_json;
  std::optional<std::string> warmup_warning;
  std::optional<std::string> price_warning;
};

// One INSERT of the eighteen values, giving the new row's id; a second result for the same backtest
// fails (UNIQUE backtest_id).
AppResult<std::int64_t> insert_backtest_result(sqlite3* db, const NewBacktestResult& result);

// The result row of a backtest, by the backtest's id; NotFound "Result for backtest {} not found".
AppResult<BacktestResult> map_backtest_result_row(sqlite3_stmt* row);
AppResult<BacktestResult> get_backtest_result(sqlite3* db, std::int64_t backtest_id);

}  // namespace kelvatro
