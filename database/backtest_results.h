// Row access of `backtest_results`, one row per finished run: the insert of a BacktestResult, the row
// mapper and the read by the run's id. The curve and date columns hold compact JSON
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

// One INSERT of the eighteen values after the id, which the database gives: the new row's id comes back
// (`result.id` is not read). A second result for the same backtest fails (UNIQUE backtest_id).
AppResult<std::int64_t> insert_backtest_result(sqlite3* db, const BacktestResult& result);

// The result row of a backtest, by the backtest's id; NotFound "Result for backtest {} not found".
AppResult<BacktestResult> map_backtest_result_row(sqlite3_stmt* row);
AppResult<BacktestResult> get_backtest_result(sqlite3* db, std::int64_t backtest_id);

}  // namespace kelvatro
