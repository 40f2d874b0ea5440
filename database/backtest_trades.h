// Row access of `backtest_trades`, the trades of a finished run: the bulk insert, the row mapper and the
// listing by the run's id.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/error.h"
#include "database/sqlite.h"
#include "model/backtest.h"

namespace kelvatro {

// The trades in the given order (the row ids of `trades` are ignored), up to eight rows an INSERT, so their
// row ids rise in that order. Not atomic by itself: the caller wraps the call in its savepoint.
AppResult<void> insert_backtest_trades(sqlite3* db, std::span<const BacktestTrade> trades);

// The trades of a backtest in entry-date order; an empty list when it has none (or does not exist).
AppResult<BacktestTrade> map_backtest_trade_row(sqlite3_stmt* row);
AppResult<std::vector<BacktestTrade>> list_backtest_trades(sqlite3* db, std::int64_t backtest_id);

}  // namespace kelvatro
