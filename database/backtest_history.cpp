// The history statements of backtest_history.h.
#include "database/backtest_history.h"

#include <string>

#include "database/backtests.h"
#include "database/query.h"

namespace kelvatro {

namespace {

std::string backtest_not_found(std::int64_t id) { return "Backtest with id " + std::to_string(id) + " not found"; }

AppResult<void> update_one_backtest(sqlite3* db, std::string_view sql, std::int64_t id, std::string_view value) {
  auto changed = execute_statement(db, sql, {text_param(value), int_param(id)});
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (*changed == 0) return std::unexpected(AppError::not_found(backtest_not_found(id)));
  return {};
}

}  // namespace

AppResult<std::vector<Backtest>> list_all_backtests(sqlite3* db) {
  // created_at has whole seconds only; the id breaks ties so "latest" and "previous run" stay stable.
  const std::string sql = std::string(kBacktestColumns) + " FROM backtests ORDER BY created_at DESC, id DESC";
  return query_all(db, sql, {}, map_backtest_row);
}

AppResult<void> set_backtest_name(sqlite3* db, std::int64_t id, std::string_view name) {
  return update_one_backtest(db, "UPDATE backtests SET name = ?1 WHERE id = ?2", id, name);
}

AppResult<void> set_backtest_tags(sqlite3* db, std::int64_t id, std::string_view tags) {
  return update_one_backtest(db, "UPDATE backtests SET tags = ?1 WHERE id = ?2", id, tags);
}

AppResult<void> set_backtest_memo(sqlite3* db, std::int64_t id, std::string_view memo) {
  return update_one_backtest(db, "UPDATE backtests SET memo = ?1 WHERE id = ?2", id, memo);
}

AppResult<void> delete_backtest_rows(sqlite3* db, std::int64_t id) {
  auto transaction = begin_transaction(db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  // A failing statement returns straight away: the guard rolls back while the transaction is open.
  for (std::string_view sql : {"DELETE FROM backtest_trades WHERE backtest_id = ?1",
                               "DELETE FROM backtest_results WHERE backtest_id = ?1"}) {
    if (auto deleted = execute_statement(db, sql, {int_param(id)}); !deleted) {
      return std::unexpected(std::move(deleted.error()));
    }
  }
  auto deleted = execute_statement(db, "DELETE FROM backtests WHERE id = ?1", {int_param(id)});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  if (*deleted == 0) {
    // Rolled back here rather than by the guard, so that a failing ROLLBACK is reported.
    if (auto rolled_back = execute_batch(db, "ROLLBACK"); !rolled_back) return rolled_back;
    return std::unexpected(AppError::not_found(backtest_not_found(id)));
  }
  // A failing COMMIT leaves the guard armed: it rolls back if the connection is still inside.
  return commit_transaction(*transaction);
}

}  // namespace kelvatro
