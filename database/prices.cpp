// Raw and adjusted daily price rows.
#include "database/prices.h"

#include <string>

#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// Runs `statement` once per row inside the write unit; its guard (or the caller's, when the unit is the
// caller's transaction) undoes the whole call when a row fails, so the tables are as they were before it.
template <class Row, class Bind>
AppResult<std::size_t> write_rows(WriteUnit& unit, sqlite3_stmt* statement, std::span<const Row> rows, Bind bind) {
  for (const Row& row : rows) {
    if (auto bound = bind(statement, row); !bound) return std::unexpected(std::move(bound.error()));
    if (auto done = run_to_end(statement); !done) return std::unexpected(std::move(done.error()));
    reset_statement(statement);
  }
  if (auto finished = finish_write_unit(unit); !finished) return std::unexpected(std::move(finished.error()));
  return rows.size();
}

}  // namespace

AppResult<DailyPrice> map_raw_price_row(sqlite3_stmt* row) {
  DailyPrice out;
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.instrument_id, read_int64_column, 1);
  reader.read(out.date, read_date_column, 2);
  reader.read(out.open, read_decimal_column, 3);
  reader.read(out.high, read_decimal_column, 4);
  reader.read(out.low, read_decimal_column, 5);
  reader.read(out.close, read_decimal_column, 6);
  reader.read(out.volume, read_int64_column, 7);
  reader.read(out.source_id, read_int64_column, 8);
  reader.read(out.imported_at, read_timestamp_column, 9);
  return reader.finish(std::move(out));
}

AppResult<AdjustedPriceRow> map_adjusted_price_row(sqlite3_stmt* row) {
  AdjustedPriceRow out;
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.instrument_id, read_int64_column, 1);
  reader.read(out.date, read_date_column, 2);
  reader.read(out.adj_open, read_decimal_column, 3);
  reader.read(out.adj_high, read_decimal_column, 4);
  reader.read(out.adj_low, read_decimal_column, 5);
  reader.read(out.adj_close, read_decimal_column, 6);
  reader.read(out.adj_volume, read_int64_column, 7);
  return reader.finish(std::move(out));
}

AppResult<std::vector<DailyPrice>> collect_daily_prices(sqlite3_stmt* query) {
  return collect_rows(query, map_raw_price_row);
}

AppResult<std::vector<DailyPrice>> list_raw_prices(sqlite3* db, std::int64_t instrument_id) {
  const std::string sql =
      std::string(kRawPriceColumns) + " FROM daily_prices_raw WHERE instrument_id = ?1 ORDER BY date";
  auto query = prepare(db, sql);
  if (!query) return std::unexpected(std::move(query.error()));
  if (auto bound = bind_params(query->get(), {int_param(instrument_id)}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return collect_daily_prices(query->get());
}

AppResult<std::size_t> upsert_raw_prices(sqlite3* db, std::span<const NewRawPrice> rows) {
  auto unit = begin_write_unit(db);
  if (!unit) return std::unexpected(std::move(unit.error()));
  auto statement = prepare(db,
                           "INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                           "ON CONFLICT(instrument_id, date) DO UPDATE SET "
                           "open = excluded.open, high = excluded.high, low = excluded.low, close = excluded.close, "
                           "volume = excluded.volume, source_id = excluded.source_id, imported_at = datetime('now')");
  if (!statement) return std::unexpected(std::move(statement.error()));
  return write_rows(*unit, statement->get(), rows, [](sqlite3_stmt* s, const NewRawPrice& row) {
    return bind_params(s, {int_param(row.instrument_id), date_param(row.date), decimal_param(row.open),
                           decimal_param(row.high), decimal_param(row.low), decimal_param(row.close),
                           int_param(row.volume), int_param(row.source_id)});
  });
}

AppResult<std::size_t> replace_adjusted_prices(sqlite3* db, std::int64_t instrument_id,
                                               std::span<const AdjustedPrice> rows) {
  auto unit = begin_write_unit(db);
  if (!unit) return std::unexpected(std::move(unit.error()));
  auto deleted =
      execute_statement(db, "DELETE FROM daily_prices_adjusted WHERE instrument_id = ?1", {int_param(instrument_id)});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  auto statement = prepare(db,
                           "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, "
                           "adj_close, adj_volume) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                           "ON CONFLICT(instrument_id, date) DO UPDATE SET "
                           "adj_open = excluded.adj_open, adj_high = excluded.adj_high, adj_low = excluded.adj_low, "
                           "adj_close = excluded.adj_close, adj_volume = excluded.adj_volume");
  if (!statement) return std::unexpected(std::move(statement.error()));
  return write_rows(*unit, statement->get(), rows, [](sqlite3_stmt* s, const AdjustedPrice& row) {
    return bind_params(s, {int_param(row.instrument_id), date_param(row.date), decimal_param(row.adj_open),
                           decimal_param(row.adj_high), decimal_param(row.adj_low), decimal_param(row.adj_close),
                           int_param(row.adj_volume)});
  });
}

}  // namespace kelvatro
