// Trade rows of finished runs.
#include "database/backtest_trades.h"

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

constexpr int kTradeColumns = 10;
// Trades written by one INSERT. A statement of more rows saves more stepping per row but takes longer
// to compile (each row's values are compiled apart): at eight a run's hundred-odd trades cost least.
// The last few go one a statement.
constexpr std::size_t kTradesPerInsert = 8;

// "INSERT INTO backtest_trades (...) VALUES (?,...,?),...": `rows` rows of the ten columns, bound in
// order.
std::string trade_insert_sql(std::size_t rows) {
  std::string sql =
      "INSERT INTO backtest_trades (backtest_id, instrument_id, entry_date, exit_date, entry_price, exit_price, "
      "quantity, net_profit, direction, legs_json) VALUES ";
  for (std::size_t row = 0; row < rows; ++row) {
    if (row > 0) sql += ',';
    sql += "(?,?,?,?,?,?,?,?,?,?)";
  }
  return sql;
}

// The text is copied by the engine when bound, so `scratch` serves every value in turn.
int bind_copied_text(sqlite3_stmt* insert, int index, std::string_view text) {
  return sqlite3_bind_text64(insert, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int bind_date(sqlite3_stmt* insert, int index, const std::optional<Date>& date, std::string& scratch) {
  if (!date) return sqlite3_bind_null(insert, index);
  scratch.clear();
  append_date(scratch, *date);
  return bind_copied_text(insert, index, scratch);
}

int bind_decimal(sqlite3_stmt* insert, int index, const std::optional<Decimal>& value, std::string& scratch) {
  if (!value) return sqlite3_bind_null(insert, index);
  scratch.clear();
  append_decimal(scratch, *value);
  return bind_copied_text(insert, index, scratch);
}

// The trade's ten values from parameter `first` on, as date_param, decimal_param and text_param write
// them; the first failing bind's code, or SQLITE_OK.
int bind_trade(sqlite3_stmt* insert, int first, const BacktestTrade& t, std::string& scratch) {
  const int codes[kTradeColumns] = {
      sqlite3_bind_int64(insert, first, t.backtest_id),
      sqlite3_bind_int64(insert, first + 1, t.instrument_id),
      bind_date(insert, first + 2, t.entry_date, scratch),
      bind_date(insert, first + 3, t.exit_date, scratch),
      bind_decimal(insert, first + 4, t.entry_price, scratch),
      bind_decimal(insert, first + 5, t.exit_price, scratch),
      sqlite3_bind_int64(insert, first + 6, t.quantity),
      bind_decimal(insert, first + 7, t.net_profit, scratch),
      bind_copied_text(insert, first + 8, trade_direction_text(t.direction)),
      t.legs_json ? bind_copied_text(insert, first + 9, *t.legs_json) : sqlite3_bind_null(insert, first + 9),
  };
  for (const int code : codes) {
    if (code != SQLITE_OK) return code;
  }
  return SQLITE_OK;
}

// One INSERT of `trades`, on a statement prepared for that many rows.
AppResult<void> insert_trade_rows(sqlite3_stmt* insert, std::span<const BacktestTrade> trades, std::string& scratch) {
  for (std::size_t row = 0; row < trades.size(); ++row) {
    if (bind_trade(insert, static_cast<int>(row) * kTradeColumns + 1, trades[row], scratch) != SQLITE_OK) {
      return std::unexpected(database_error(sqlite3_db_handle(insert)));
    }
  }
  KELVATRO_TRY_VOID(run_to_end(insert));
  reset_statement(insert);
  return {};
}

}  // namespace

AppResult<void> insert_backtest_trades(sqlite3* db, std::span<const BacktestTrade> trades) {
  if (trades.empty()) return {};
  std::string scratch;
  const std::size_t whole = trades.size() / kTradesPerInsert * kTradesPerInsert;
  if (whole > 0) {
    KELVATRO_TRY(full, prepare(db, trade_insert_sql(kTradesPerInsert)));
    for (std::size_t at = 0; at < whole; at += kTradesPerInsert) {
      KELVATRO_TRY_VOID(insert_trade_rows(full->get(), trades.subspan(at, kTradesPerInsert), scratch));
    }
  }
  if (whole < trades.size()) {
    KELVATRO_TRY(one, prepare(db, trade_insert_sql(1)));
    for (std::size_t at = whole; at < trades.size(); ++at) {
      KELVATRO_TRY_VOID(insert_trade_rows(one->get(), trades.subspan(at, 1), scratch));
    }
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
