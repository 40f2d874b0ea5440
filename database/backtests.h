// Row access of `backtests`, one row per run: the write record NewBacktest, the row mapper, insert and
// read, the history listing, the edits of name, tags and memo, and the state changes including the
// guarded failure marks. JSON columns are returned as their stored text; decoding them is the caller's
// business. The caller holds the DbState lock; texts are stored exactly as given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/backtest.h"

namespace kelvatro {

// The values of a new `backtests` row; status, created_at, completed_at, is_favorite and
// adjustment_method take their defaults.
struct NewBacktest {
  std::string name;
  std::int64_t instrument_id = 0;
  Date from_date;
  Date to_date;
  StrategyType strategy_type = StrategyType::BuyAndHold;
  std::string params_json;
  Decimal initial_cash;
  std::string commission_json;
  std::string slippage_json;
  std::string engine_version;
  std::int64_t lot_size = 1;
  std::int64_t order_validity_days = 0;
  std::string tags;
  std::string memo;
  std::string position_sizing_json;
  std::optional<Decimal> take_profit_pct;
  std::optional<Decimal> stop_loss_pct;
  std::optional<std::string> order_type_json;
  bool allow_short = false;
  std::optional<std::int64_t> benchmark_instrument_id;
};

// The twenty-six backtest columns in mapper order; a query over them ends with its FROM clause.
inline constexpr std::string_view kBacktestColumns =
    "SELECT id, name, instrument_id, status, from_date, to_date, strategy_type, params_json, initial_cash, "
    "commission_json, slippage_json, engine_version, lot_size, order_validity_days, tags, memo, is_favorite, "
    "adjustment_method, created_at, completed_at, position_sizing_json, take_profit_pct, stop_loss_pct, "
    "order_type_json, allow_short, benchmark_instrument_id";

AppResult<Backtest> map_backtest_row(sqlite3_stmt* row);
// One step of a query over the backtest columns: the next run, or nullopt at the end.
AppResult<std::optional<Backtest>> next_backtest_row(sqlite3_stmt* query);

// NotFound "Backtest with id {} not found".
AppResult<Backtest> get_backtest(sqlite3* db, std::int64_t id);
// Inserts a pending run and reads it back with the database's defaults filled in.
AppResult<Backtest> insert_backtest(sqlite3* db, const NewBacktest& backtest);
// Completed and Failed also stamp completed_at with the database's UTC time; Running and Cancelled leave
// it as it is. (Pending belongs to insert_backtest; given here it is written like Running.)
// NotFound "Backtest with id {} not found" when no row changed.
AppResult<void> set_backtest_status(sqlite3* db, std::int64_t id, BacktestStatus status);
// Flips is_favorite (any non-zero value counts as set) and returns the new flag.
AppResult<bool> invert_backtest_favorite(sqlite3* db, std::int64_t id);
AppResult<void> set_adjustment_method(sqlite3* db, std::int64_t id, AdjustmentMethod adjustment_method);

// Every `backtests` row, newest created_at first; rows created in the same second come higher id first,
// so the order is the same on every call. The first row that does not map fails the whole list.
AppResult<std::vector<Backtest>> list_all_backtests(sqlite3* db);

// One UPDATE each; NotFound "Backtest with id {} not found" when no row has the id.
AppResult<void> set_backtest_name(sqlite3* db, std::int64_t id, std::string_view name);
AppResult<void> set_backtest_tags(sqlite3* db, std::int64_t id, std::string_view tags);
AppResult<void> set_backtest_memo(sqlite3* db, std::int64_t id, std::string_view memo);

// Sets status "failed" and completed_at = datetime('now'), but only while the row is still pending or
// running: completed, failed and cancelled are final. NotFound "Backtest with id {} not found" when no
// row changed (no such row, or it had already finished).
AppResult<void> mark_unfinished_backtest_failed(sqlite3* db, std::int64_t backtest_id);

// Marks every run still pending or running as failed, with completed_at = datetime('now'). Run once at
// start-up, after the migrations: no run outlives its process, so such a row was cut short by a crash or
// a kill and can never finish. Returns the number of rows marked; finished rows are left untouched.
AppResult<std::int64_t> fail_interrupted_backtests(sqlite3* db);

}  // namespace kelvatro
