// Trade rows of finished runs.
#include "database/backtest_trades.h"

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

AppResult<void> insert_backtest_trades(sqlite3* db, std::span<const BacktestTrade> trades) {
  if (trades.empty()) return {};
  KELVATRO_TRY(statement, prepare(db,
                                  "INSERT INTO backtest_trades (backtest_id, instrument_id, entry_date, exit_date, "
                                  "entry_price, exit_price, quantity, net_profit, direction, legs_json) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
  sqlite3_stmt* insert = statement->get();
  for (const BacktestTrade& t : trades) {
    auto bound = bind_params(
        insert, {int_param(t.backtest_id), int_param(t.instrument_id), date_param(t.entry_date),
                 optional_date_param(t.exit_date), decimal_param(t.entry_price), optional_decimal_param(t.exit_price),
                 int_param(t.quantity), optional_decimal_param(t.net_profit),
                 text_param(trade_direction_text(t.direction)), optional_text_param(t.legs_json)});
    if (!bound) return std::unexpected(std::move(bound.error()));
    KELVATRO_TRY_VOID(run_to_end(insert));
    reset_statement(insert);
  }
  return {};
}

AppResult<BacktestTrade> map_backtest_trade_row(sqlite3_stmt* row) {
  BacktestTrade out;
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.backtest_id, read_int64_column, 1);
  reader.read(out.instrument_id, read_int64_column, 2);
  reader.read(out.entry_date, read_date_column, 3);
  reader.read(out.exit_date, read_optional_date_column, 4);
  reader.read(out.entry_price, read_decimal_column, 5);
  reader.read(out.exit_price, read_optional_decimal_column, 6);
  reader.read(out.quantity, read_int64_column, 7);
  reader.read(out.net_profit, read_optional_decimal_column, 8);
  reader.read_enum(out.direction, parse_trade_direction, 9);
  reader.read(out.legs_json, read_optional_text_column, 10);
  return reader.finish(std::move(out));
}

AppResult<std::vector<BacktestTrade>> list_backtest_trades(sqlite3* db, std::int64_t backtest_id) {
  return query_all(db,
                   "SELECT id, backtest_id, instrument_id, entry_date, exit_date, entry_price, exit_price, quantity, "
                   "net_profit, direction, legs_json FROM backtest_trades WHERE backtest_id = ?1 ORDER BY entry_date",
                   {int_param(backtest_id)}, map_backtest_trade_row);
}

}  // namespace kelvatro
