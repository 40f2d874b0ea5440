// Row access of the backtest history: every stored run in list order, the three edits of a run's
// name, tags and memo, and the removal of a run with its result and trades in one transaction. The
// caller holds the DbState lock; texts are stored exactly as given (checks belong to the commands).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "database/sqlite.h"
#include "model/backtest.h"

namespace kelvatro {

// Every `backtests` row, newest created_at first; rows created in the same second come higher id first,
// so the order is the same on every call. The first row that does not map fails the whole list.
AppResult<std::vector<Backtest>> list_all_backtests(sqlite3* db);

// One UPDATE each; NotFound "Backtest with id {} not found" when no row has the id.
AppResult<void> set_backtest_name(sqlite3* db, std::int64_t id, std::string_view name);
AppResult<void> set_backtest_tags(sqlite3* db, std::int64_t id, std::string_view tags);
AppResult<void> set_backtest_memo(sqlite3* db, std::int64_t id, std::string_view memo);

// Deletes the run's trades, its result and its row inside one deferred transaction, children first
// (both child tables reference backtests(id) and foreign keys are on). When no run has the id, the
// transaction is rolled back, so child rows that merely carry the id stay, and the result is NotFound
// "Backtest with id {} not found" (or the rollback's own error when that fails).
AppResult<void> delete_backtest_rows(sqlite3* db, std::int64_t id);

}  // namespace kelvatro
