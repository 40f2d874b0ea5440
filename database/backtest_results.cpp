// Result rows of finished runs.
#include "database/backtest_results.h"

#include <string>

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

// Stores one result row in a single INSERT and returns its new id. `r.id` is not used, as the
// database assigns the key. The values are bound in two passes, the small ones first and the long
// curve texts after them, and a failure in any step returns before the row is written.
AppResult<std::int64_t> insert_backtest_result(sqlite3* db, const BacktestResult& r) {
  KELVATRO_TRY(
      insert,
      prepare(
          db,
          "INSERT INTO backtest_results (backtest_id, total_return, cagr, max_drawdown, win_rate, trade_count, "
          "sharpe_ratio, profit_factor, avg_profit, avg_loss, benchmark_return, excess_return, equity_curve_json, "
          "equity_curve_dates_json, benchmark_equity_curve_json, benchmark_equity_dates_json, warmup_warning, "
          "price_warning) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)"));
  // Borrowed from `insert`, which must stay alive until the statement has run.
  sqlite3_stmt* row = insert->get();
  // The list is positional: its first value goes to ?1, its last to ?18. The four nulls hold the
  // places of ?13 to ?16, so that the two warnings land on ?17 and ?18.
  KELVATRO_TRY_VOID(bind_params(
      row,
      {int_param(r.backtest_id), decimal_param(r.total_return), decimal_param(r.cagr), decimal_param(r.max_drawdown),
       decimal_param(r.win_rate), int_param(r.trade_count), decimal_param(r.sharpe_ratio),
       decimal_param(r.profit_factor), decimal_param(r.avg_profit), decimal_param(r.avg_loss),
       optional_decimal_param(r.benchmark_return), optional_decimal_param(r.excess_return), null_param(), null_param(),
       null_param(), null_param(), optional_text_param(r.warmup_warning), optional_text_param(r.price_warning)}));
  // The curve texts (hundreds of kilobytes for a long run) are bound where they lie instead of copied:
  // `r` outlives the statement, which ends in this call. An absent benchmark curve stays NULL.
  KELVATRO_TRY_VOID(bind_text_no_copy(row, 13, r.equity_curve_json));
  // A later binding of the same parameter replaces the earlier one, so these calls overwrite the
  // nulls. They must come before run_to_end, since SQLite refuses to bind on a statement that has
  // been stepped and not reset.
  KELVATRO_TRY_VOID(bind_text_no_copy(row, 14, r.equity_curve_dates_json));
  if (r.benchmark_equity_curve_json) {
    KELVATRO_TRY_VOID(bind_text_no_copy(row, 15, *r.benchmark_equity_curve_json));
  }
  if (r.benchmark_equity_dates_json) {
    KELVATRO_TRY_VOID(bind_text_no_copy(row, 16, *r.benchmark_equity_dates_json));
  }
  KELVATRO_TRY_VOID(run_to_end(row));
  // SQLite keeps this value per connection, so it has to be read before anything else inserts
  // through `db`.
  return sqlite3_last_insert_rowid(db);
}

// Reads by position, so the indexes must follow the SELECT of get_backtest_result. With the id at
// 0, each other index equals the parameter number in the INSERT: price_warning is ?18 there and
// column 18 here.
AppResult<BacktestResult> map_backtest_result_row(sqlite3_stmt* row) {
  BacktestResult out;
  // The reads are not checked one by one; reader.finish at the end is the only place this function
  // returns from, with the row or an error.
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.backtest_id, read_int64_column, 1);
  reader.read(out.total_return, read_decimal_column, 2);
  reader.read(out.cagr, read_decimal_column, 3);
  reader.read(out.max_drawdown, read_decimal_column, 4);
  reader.read(out.win_rate, read_decimal_column, 5);
  reader.read(out.trade_count, read_int64_column, 6);
  reader.read(out.sharpe_ratio, read_decimal_column, 7);
  reader.read(out.profit_factor, read_decimal_column, 8);
  reader.read(out.avg_profit, read_decimal_column, 9);
  reader.read(out.avg_loss, read_decimal_column, 10);
  // The optional readers stand for the columns the INSERT may leave NULL: the benchmark figures
  // and curves, and the warnings.
  reader.read(out.benchmark_return, read_optional_decimal_column, 11);
  reader.read(out.excess_return, read_optional_decimal_column, 12);
  reader.read(out.equity_curve_json, read_text_column, 13);
  reader.read(out.equity_curve_dates_json, read_text_column, 14);
  reader.read(out.benchmark_equity_curve_json, read_optional_text_column, 15);
  reader.read(out.benchmark_equity_dates_json, read_optional_text_column, 16);
  reader.read(out.warmup_warning, read_optional_text_column, 17);
  reader.read(out.price_warning, read_optional_text_column, 18);
  return reader.finish(std::move(out));
}

// Looks up by the run's id, not the result's own. The columns are named in the order the mapper
// expects, so the table's column order does not matter.
AppResult<BacktestResult> get_backtest_result(sqlite3* db, std::int64_t backtest_id) {
  return query_one(db,
                   "SELECT id, backtest_id, total_return, cagr, max_drawdown, win_rate, trade_count, sharpe_ratio, "
                   "profit_factor, avg_profit, avg_loss, benchmark_return, excess_return, equity_curve_json, "
                   "equity_curve_dates_json, benchmark_equity_curve_json, benchmark_equity_dates_json, warmup_warning, "
                   "price_warning FROM backtest_results WHERE backtest_id = ?1",
                   {int_param(backtest_id)}, map_backtest_result_row,
                   "Result for backtest " + std::to_string(backtest_id) + " not found");
}

}  // namespace kelvatro
