// The two removals that reach across tables: a run with its result and trades, and a data source with
// everything it leaves without prices. Each runs its statements in the order the foreign keys need; every
// other statement lives in the file of the table it reads or writes.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "database/sqlite.h"

namespace kelvatro {

// Deletes the run's trades, its result and its row inside one deferred transaction, children first
// (both child tables reference backtests(id) and foreign keys are on). When no run has the id, the
// transaction is rolled back, so child rows that merely carry the id stay, and the result is NotFound
// "Backtest with id {} not found" (or the rollback's own error when that fails).
AppResult<void> delete_backtest_rows(sqlite3* db, std::int64_t id);

// Removes a data source: its corporate actions are detached, its index and raw prices deleted, then the
// source row itself (NotFound "DataSource with id {} not found" when there is none, after which the
// caller must roll back), then every adjusted day and file adjusted close left without its raw day, and
// last the adjusted rows, actions and instruments of instruments left without raw prices that no backtest
// or trade names.
// Several statements: the caller wraps them in one transaction.
AppResult<void> delete_data_source_rows(sqlite3* db, std::int64_t source_id);

}  // namespace kelvatro
