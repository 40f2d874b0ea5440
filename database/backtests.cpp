// Backtest rows.
#include "database/backtests.h"

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// Reads, inserts and updates rows of the `backtests` table. Full reads share the column list
// kBacktestColumns and one mapper that picks values by position, so the two must change together.
// An insert ends by reading its own row back, which brings in the values the database filled in.
// SQLite treats an UPDATE that matches no row as a success, so the updates of a single run report
// a missing id as NotFound themselves, with the text built here. Status changes come in two kinds:
// by id whatever the current state, or only for rows still pending or running.
std::string backtest_not_found(std::int64_t id) { return "Backtest with id " + std::to_string(id) + " not found"; }

// Takes the result of execute_statement directly, so a caller can wrap the call in it. SQLite
// counts a matched row even when the new value equals the old one, so with a plain WHERE on the id
// a zero means that no such row exists.
AppResult<void> expect_changed(AppResult<std::int64_t> changed, std::int64_t id) {
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (*changed == 0) return std::unexpected(AppError::not_found(backtest_not_found(id)));
  return {};
}

// The statement must use ?1 for the new text and ?2 for the id, the order in which they are bound
// here.
AppResult<void> update_one_backtest(sqlite3* db, std::string_view sql, std::int64_t id, std::string_view value) {
  KELVATRO_TRY(changed, execute_statement(db, sql, {text_param(value), int_param(id)}));
  if (*changed == 0) return std::unexpected(AppError::not_found(backtest_not_found(id)));
  return {};
}

}  // namespace

AppResult<Backtest> map_backtest_row(sqlite3_stmt* row) {
  Backtest out;
  // The indexes 0 to 25 follow kBacktestColumns. Swapping two columns of the same type there, such
  // as tags (14) and memo (15), would raise no error and just fill the wrong fields.
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.name, read_text_column, 1);
  reader.read(out.instrument_id, read_int64_column, 2);
  reader.read_enum(out.status, parse_backtest_status, 3);
  reader.read(out.from_date, read_date_column, 4);
  reader.read(out.to_date, read_date_column, 5);
  reader.read_enum(out.strategy_type, parse_strategy_type, 6);
  reader.read(out.params_json, read_text_column, 7);
  reader.read(out.initial_cash, read_decimal_column, 8);
  reader.read(out.commission_json, read_text_column, 9);
  reader.read(out.slippage_json, read_text_column, 10);
  reader.read(out.engine_version, read_text_column, 11);
  reader.read(out.lot_size, read_int64_column, 12);
  reader.read(out.order_validity_days, read_int64_column, 13);
  reader.read(out.tags, read_text_column, 14);
  reader.read(out.memo, read_text_column, 15);
  // Read as a 32-bit integer and then compared with zero: 2 counts as set, while 3000000000 fails
  // the row as out of range.
  reader.read(out.is_favorite, read_int32_flag_column, 16);
  reader.read_enum(out.adjustment_method, parse_adjustment_method, 17);
  reader.read(out.created_at, read_timestamp_column, 18);
  // NULL until a status change stamps it, since the insert leaves the column out; hence the
  // optional reader.
  reader.read(out.completed_at, read_optional_timestamp_column, 19);
  reader.read(out.position_sizing_json, read_text_column, 20);
  reader.read(out.take_profit_pct, read_optional_decimal_column, 21);
  reader.read(out.stop_loss_pct, read_optional_decimal_column, 22);
  reader.read(out.order_type_json, read_optional_text_column, 23);
  reader.read(out.allow_short, read_int32_flag_column, 24);
  reader.read(out.benchmark_instrument_id, read_optional_int64_column, 25);
  return reader.finish(std::move(out));
}

AppResult<std::optional<Backtest>> next_backtest_row(sqlite3_stmt* query) {
  return next_mapped_row(query, map_backtest_row);
}

AppResult<Backtest> get_backtest(sqlite3* db, std::int64_t id) {
  // kBacktestColumns already begins with SELECT and ends without a blank, so the appended text has
  // to start with one.
  const std::string sql = std::string(kBacktestColumns) + " FROM backtests WHERE id = ?1";
  return query_one(db, sql, {int_param(id)}, map_backtest_row, backtest_not_found(id));
}

// The status is bound explicitly as pending, whereas created_at, completed_at, is_favorite and
// adjustment_method are left out of the column list. The numbered placeholders tie each value to
// its column by position.
AppResult<Backtest> insert_backtest(sqlite3* db, const NewBacktest& b) {
  KELVATRO_TRY(
      inserted,
      execute_statement(
          db,
          "INSERT INTO backtests (name, instrument_id, status, from_date, to_date, strategy_type, params_json, "
          "initial_cash, commission_json, slippage_json, engine_version, lot_size, order_validity_days, tags, memo, "
          "position_sizing_json, take_profit_pct, stop_loss_pct, order_type_json, allow_short, "
          "benchmark_instrument_id) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)",
          {text_param(b.name),
           int_param(b.instrument_id),
           text_param(backtest_status_db_text(BacktestStatus::Pending)),
           date_param(b.from_date),
           date_param(b.to_date),
           text_param(strategy_type_db_text(b.strategy_type)),
           text_param(b.params_json),
           decimal_param(b.initial_cash),
           text_param(b.commission_json),
           text_param(b.slippage_json),
           text_param(b.engine_version),
           int_param(b.lot_size),
           int_param(b.order_validity_days),
           text_param(b.tags),
           text_param(b.memo),
           text_param(b.position_sizing_json),
           optional_decimal_param(b.take_profit_pct),
           optional_decimal_param(b.stop_loss_pct),
           optional_text_param(b.order_type_json),
           flag_param(b.allow_short),
           optional_int_param(b.benchmark_instrument_id)}));
  // The last row id belongs to the connection, so no other insert may run on `db` between the
  // INSERT and this call. If the read back fails, the caller gets an error although the row has
  // been inserted.
  return get_backtest(db, sqlite3_last_insert_rowid(db));
}

AppResult<void> set_backtest_status(sqlite3* db, std::int64_t id, BacktestStatus status) {
  // Only these two states write a completion time. The current status is not looked at, so a
  // caller that must not overwrite a finished run needs mark_unfinished_backtest_failed instead.
  const bool stamps = status == BacktestStatus::Completed || status == BacktestStatus::Failed;
  // Both statements number their parameters alike, so the single binding list below serves either
  // one.
  const char* sql = stamps ? "UPDATE backtests SET status = ?1, completed_at = datetime('now') WHERE id = ?2"
                           : "UPDATE backtests SET status = ?1 WHERE id = ?2";
  return expect_changed(execute_statement(db, sql, {text_param(backtest_status_db_text(status)), int_param(id)}), id);
}

AppResult<bool> invert_backtest_favorite(sqlite3* db, std::int64_t id) {
  // The read comes first because the new value depends on the old one, and it also supplies the
  // NotFound for an unknown id.
  KELVATRO_TRY(current, query_one(
                            db, "SELECT is_favorite FROM backtests WHERE id = ?1", {int_param(id)},
                            [](sqlite3_stmt* row) { return read_int32_column(row, 0); }, backtest_not_found(id)));
  // A stored 0 becomes true; 1, or any other non-zero value such as 7, becomes false, so the
  // column is back to a plain flag after the first flip.
  const bool now_favorite = *current == 0;
  // Only a failure of the statement matters here; the changed count is not checked, as the read
  // above has already found the row.
  KELVATRO_TRY(written, execute_statement(db, "UPDATE backtests SET is_favorite = ?1 WHERE id = ?2",
                                          {flag_param(now_favorite), int_param(id)}));
  return now_favorite;
}

AppResult<void> set_adjustment_method(sqlite3* db, std::int64_t id, AdjustmentMethod adjustment_method) {
  // The insert leaves this column to its default, so within these functions this is where another
  // method gets stored.
  return expect_changed(execute_statement(db, "UPDATE backtests SET adjustment_method = ?1 WHERE id = ?2",
                                          {text_param(adjustment_method_text(adjustment_method)), int_param(id)}),
                        id);
}

AppResult<std::vector<Backtest>> list_all_backtests(sqlite3* db) {
  // created_at has whole seconds only; the id breaks ties so "latest" and "previous run" stay stable.
  const std::string sql = std::string(kBacktestColumns) + " FROM backtests ORDER BY created_at DESC, id DESC";
  // Holds whole rows in memory at once, JSON texts included; next_backtest_row is there for going
  // through such a query run by run.
  return query_all(db, sql, {}, map_backtest_row);
}

AppResult<void> set_backtest_name(sqlite3* db, std::int64_t id, std::string_view name) {
  // The text is bound, not pasted into the SQL, so quotes in it need no escaping. An empty name is
  // written like any other.
  return update_one_backtest(db, "UPDATE backtests SET name = ?1 WHERE id = ?2", id, name);
}

AppResult<void> set_backtest_tags(sqlite3* db, std::int64_t id, std::string_view tags) {
  return update_one_backtest(db, "UPDATE backtests SET tags = ?1 WHERE id = ?2", id, tags);
}

AppResult<void> set_backtest_memo(sqlite3* db, std::int64_t id, std::string_view memo) {
  return update_one_backtest(db, "UPDATE backtests SET memo = ?1 WHERE id = ?2", id, memo);
}

AppResult<void> mark_unfinished_backtest_failed(sqlite3* db, std::int64_t backtest_id) {
  auto changed =
      execute_statement(db,
                        "UPDATE backtests SET status = ?1, completed_at = datetime('now') "
                        "WHERE id = ?2 AND status IN ('pending', 'running')",
                        {text_param(backtest_status_db_text(BacktestStatus::Failed)), int_param(backtest_id)});
  if (!changed) return std::unexpected(std::move(changed.error()));
  // The id may well exist: a run that is already completed also gives zero changed rows and gets
  // the same NotFound.
  if (*changed == 0) {
    return std::unexpected(AppError::not_found("Backtest with id " + std::to_string(backtest_id) + " not found"));
  }
  return {};
}

AppResult<std::int64_t> fail_interrupted_backtests(sqlite3* db) {
  // Works on the table as a whole, without an id. Running it again straight away returns 0, since
  // the rows it marked no longer match the WHERE clause.
  return execute_statement(db,
                           "UPDATE backtests SET status = ?1, completed_at = datetime('now') "
                           "WHERE status IN ('pending', 'running')",
                           {text_param(backtest_status_db_text(BacktestStatus::Failed))});
}

}  // namespace kelvatro
