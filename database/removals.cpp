// The cross-table removals of removals.h.
#include "database/removals.h"

#include <string>
#include <string_view>

#include "core/try.h"
#include "database/query.h"

namespace kelvatro {

namespace {

std::string backtest_not_found(std::int64_t id) { return "Backtest with id " + std::to_string(id) + " not found"; }

std::string data_source_not_found(std::int64_t id) { return "DataSource with id " + std::to_string(id) + " not found"; }

// Rows of every instrument that has no raw price left and that no backtest or trade names; `column` is
// the instrument id column of the table the statement deletes from.
std::string without_prices_or_history(std::string_view column) {
  std::string c(column);
  return "WHERE " + c + " NOT IN (SELECT DISTINCT instrument_id FROM daily_prices_raw) AND " + c +
         " NOT IN (SELECT DISTINCT instrument_id FROM backtest_trades) AND " + c +
         " NOT IN (SELECT DISTINCT instrument_id FROM backtests)";
}

}  // namespace

AppResult<void> delete_backtest_rows(sqlite3* db, std::int64_t id) {
  KELVATRO_TRY(transaction, begin_transaction(db));
  // A failing statement returns straight away: the guard rolls back while the transaction is open.
  for (std::string_view sql :
       {"DELETE FROM backtest_trades WHERE backtest_id = ?1", "DELETE FROM backtest_results WHERE backtest_id = ?1"}) {
    if (auto deleted = execute_statement(db, sql, {int_param(id)}); !deleted) {
      return std::unexpected(std::move(deleted.error()));
    }
  }
  KELVATRO_TRY(deleted, execute_statement(db, "DELETE FROM backtests WHERE id = ?1", {int_param(id)}));
  if (*deleted == 0) {
    // Rolled back here rather than by the guard, so that a failing ROLLBACK is reported.
    if (auto rolled_back = execute_batch(db, "ROLLBACK"); !rolled_back) return rolled_back;
    return std::unexpected(AppError::not_found(backtest_not_found(id)));
  }
  // A failing COMMIT leaves the guard armed: it rolls back if the connection is still inside.
  return commit_transaction(*transaction);
}

AppResult<void> delete_data_source_rows(sqlite3* db, std::int64_t source_id) {
  const SqlParam id = int_param(source_id);
  for (std::string_view sql :
       {"UPDATE corporate_actions SET source_id = NULL WHERE source_id = ?1",
        "DELETE FROM index_daily_prices WHERE source_id = ?1", "DELETE FROM daily_prices_raw WHERE source_id = ?1"}) {
    KELVATRO_TRY_VOID(execute_statement(db, sql, {id}));
  }
  KELVATRO_TRY(deleted, execute_statement(db, "DELETE FROM data_sources WHERE id = ?1", {id}));
  if (*deleted == 0) return std::unexpected(AppError::not_found(data_source_not_found(source_id)));

  // Every adjusted day is derived from the raw day of the same date; once that raw day is gone the
  // adjusted one would let a backtest run on prices of the deleted source, so it goes too.
  const std::string orphaned_adjusted_days =
      "DELETE FROM daily_prices_adjusted WHERE NOT EXISTS (SELECT 1 FROM daily_prices_raw AS raw "
      "WHERE raw.instrument_id = daily_prices_adjusted.instrument_id AND raw.date = daily_prices_adjusted.date)";
  // A file's adjusted close belongs to the raw day it came with.
  const std::string orphaned_file_closes =
      "DELETE FROM file_adjusted_closes WHERE NOT EXISTS (SELECT 1 FROM daily_prices_raw AS raw "
      "WHERE raw.instrument_id = file_adjusted_closes.instrument_id AND raw.date = file_adjusted_closes.date)";
  const std::string cleanup[] = {
      orphaned_adjusted_days,
      orphaned_file_closes,
      "DELETE FROM daily_prices_adjusted " + without_prices_or_history("instrument_id"),
      "DELETE FROM corporate_actions " + without_prices_or_history("instrument_id"),
      "DELETE FROM instruments " + without_prices_or_history("id"),
  };
  for (const std::string& sql : cleanup) {
    KELVATRO_TRY_VOID(execute_statement(db, sql, {}));
  }
  return {};
}

}  // namespace kelvatro
