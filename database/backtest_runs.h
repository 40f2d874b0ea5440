// Row access of a backtest run beyond the per-table functions: the price bars of one instrument for a
// period (adjusted and raw), the write of a finished run's result row and trade rows, and the guarded
// failure mark that never moves a run out of a final status. The caller holds the DbState lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
#include "database/prices.h"
#include "database/sqlite.h"
#include "model/backtest.h"
#include "model/market.h"

namespace kelvatro {

// The instrument's adjusted rows with from <= date <= to (both bounds inclusive), oldest first, as bars:
// the adjusted prices and volume, id -1, source 0, imported at the epoch (an adjusted day has no raw row
// of its own). The first row that does not convert ends the read with its error.
AppResult<std::vector<DailyPrice>> select_adjusted_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                                 Date to);
// The same period of the raw table, rows as the raw mapper reads them.
AppResult<std::vector<DailyPrice>> select_raw_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                            Date to);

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
};

// One INSERT of the seventeen values; a second result for the same backtest fails (UNIQUE backtest_id).
AppResult<void> insert_backtest_result(sqlite3* db, const NewBacktestResult& result);

// One INSERT per trade in the given order (the row ids of `trades` are ignored), one statement prepared
// for all. Not atomic by itself: the caller wraps the call in its savepoint.
AppResult<void> insert_backtest_trades(sqlite3* db, std::span<const BacktestTrade> trades);

// Sets status "failed" and completed_at = datetime('now'), but only while the row is still pending or
// running: completed, failed and cancelled are final. NotFound "Backtest with id {} not found" when no
// row changed (no such row, or it had already finished).
AppResult<void> mark_unfinished_backtest_failed(sqlite3* db, std::int64_t backtest_id);

// Marks every run still pending or running as failed, with completed_at = datetime('now'). Run once at
// start-up, after the migrations: no run outlives its process, so such a row was cut short by a crash or
// a kill and can never finish. Returns the number of rows marked; finished rows are left untouched.
AppResult<std::int64_t> fail_interrupted_backtests(sqlite3* db);

}  // namespace kelvatro
