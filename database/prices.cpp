// Raw and adjusted daily price rows, the file adjusted closes, the raw span and the bars of a period.
#include "database/prices.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// Rows are written as multi-row VALUES lists of up to this many rows per statement. Inside a
// transaction SQLite copies every page a statement changes into a statement journal, so that a failing
// statement can be undone alone; with one statement per row the same few leaf pages were copied for
// every row, which cost about a third of an import's writing.
constexpr std::size_t kRowsPerStatement = 128;

// "{head} VALUES (?,...,?),...,(?,...,?) {tail}" with `rows` groups of `columns` parameters.
std::string values_statement(std::string_view head, int columns, std::size_t rows, std::string_view tail) {
  std::string group = "(";
  for (int i = 0; i < columns; ++i) group += i == 0 ? "?" : ",?";
  group += ")";
  std::string sql(head);
  sql += " VALUES ";
  for (std::size_t i = 0; i < rows; ++i) {
    if (i > 0) sql += ',';
    sql += group;
  }
  sql += ' ';
  sql += tail;
  return sql;
}

// Binds the values of one row from parameter `index` on, in column order. The texts are kept in
// `texts`, one slot per parameter, and bound without a copy by the engine: they stay put until the
// statement has run, and the next statement's texts overwrite them only after it has been reset.
struct RowBinder {
  sqlite3_stmt* statement;
  std::vector<std::string>& texts;
  int index;
  bool ok = true;

  void integer(std::int64_t value) { ok = ok && sqlite3_bind_int64(statement, index++, value) == SQLITE_OK; }
  // The slot's text is written in place, so after the first statement the slots' storage is reused.
  template <class Write>
  void text(Write write) {
    std::string& kept = texts[static_cast<std::size_t>(index - 1)];
    kept.clear();
    write(kept);
    ok = ok &&
         sqlite3_bind_text64(statement, index++, kept.data(), kept.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
  }
  // A text that stays put for the whole call, bound as it is.
  void kept_text(std::string_view value) {
    ok = ok &&
         sqlite3_bind_text64(statement, index++, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
  }
  void decimal(const Decimal& value) {
    text([&](std::string& kept) { append_decimal(kept, value); });
  }
  void date(Date value) {
    text([&](std::string& kept) { append_date(kept, value); });
  }
};

// Writes `rows` through "{head} VALUES ... {tail}" statements inside the write unit; its guard (or the
// caller's, when the unit is the caller's transaction) undoes the whole call when a row fails, so the
// tables are as they were before it. Rows keep their order, so a later row meets the earlier ones as a
// per-row statement would (an upsert of a date given twice keeps the later row).
template <class Row, class Bind>
AppResult<std::size_t> write_rows(WriteUnit& unit, sqlite3* db, std::string_view head, int columns,
                                  std::string_view tail, std::span<const Row> rows, Bind bind) {
  std::vector<std::string> texts(kRowsPerStatement * static_cast<std::size_t>(columns));
  Statement full;
  for (std::size_t start = 0; start < rows.size(); start += kRowsPerStatement) {
    const std::size_t count = std::min(kRowsPerStatement, rows.size() - start);
    Statement last;
    Statement& statement = count == kRowsPerStatement ? full : last;
    if (!statement) {
      KELVATRO_TRY(prepared, prepare(db, values_statement(head, columns, count, tail)));
      statement = std::move(*prepared);
    }
    RowBinder binder{statement.get(), texts, 1};
    for (const Row& row : rows.subspan(start, count)) bind(binder, row);
    if (!binder.ok) return std::unexpected(database_error(db));
    KELVATRO_TRY_VOID(run_to_end(statement.get()));
    reset_statement(statement.get());
  }
  KELVATRO_TRY_VOID(finish_write_unit(unit));
  return rows.size();
}

AppResult<std::int64_t> read_count(sqlite3_stmt* row) { return read_int64_column(row, 0); }

AppResult<std::string> read_text_column_0(sqlite3_stmt* row) { return read_text_column(row, 0); }

AppResult<std::optional<std::string>> read_optional_text(sqlite3_stmt* row) {
  return read_optional_text_column(row, 0);
}

// MIN(date) or MAX(date) of the instrument's raw rows, read back as a calendar date.
AppResult<std::optional<Date>> raw_date_bound(sqlite3* db, std::string_view sql, std::int64_t instrument_id) {
  KELVATRO_TRY(text, query_one(db, sql, {int_param(instrument_id)}, read_optional_text, "aggregate gave no row"));
  if (!text->has_value()) return std::nullopt;
  auto date = parse_iso_date(**text);
  if (!date) {
    return std::unexpected(
        AppError::conversion("Invalid date in DB: " + std::string(date_parse_error_text(date.error()))));
  }
  return *date;
}

// The statements are kept with their line breaks and indentation as written, so a trace of the
// connection shows them exactly as they are here. The adjusted bars' statement keeps the columns' places
// and names of map_adjusted_price_row, so a column that fails is named the same, but selects no value
// for the first two (see map_adjusted_bar).
constexpr std::string_view kAdjustedInRange =
    "SELECT NULL AS id, NULL AS instrument_id, date, adj_open, adj_high, adj_low, adj_close, adj_volume\n"
    "         FROM daily_prices_adjusted\n"
    "         WHERE instrument_id = ?1 AND date >= ?2 AND date <= ?3\n"
    "         ORDER BY date";

constexpr std::string_view kRawInRange =
    "SELECT id, instrument_id, date, open, high, low, close, volume, source_id, imported_at\n"
    "         FROM daily_prices_raw\n"
    "         WHERE instrument_id = ?1 AND date >= ?2 AND date <= ?3\n"
    "         ORDER BY date";

// The columns of map_adjusted_price_row read straight into the bar, in the same order (so the same
// column fails first), without the row record between them. The first two are not read (nor selected):
// the id is the row's integer key, which a bar does not carry, and a row the statement selects holds
// `instrument_id` as the integer it was matched to (a value of any other type never equals the bound
// integer). The date's stored text goes to `date_text`.
AppResult<void> map_adjusted_bar(sqlite3_stmt* row, std::int64_t instrument_id, DailyPrice& bar,
                                 std::string_view& date_text) {
  ColumnReader reader{row};
  reader.read(
      bar.date, [&](sqlite3_stmt* r, int index) { return read_date_column_with_text(r, index, date_text); }, 2);
  reader.read(bar.open, read_decimal_column, 3);
  reader.read(bar.high, read_decimal_column, 4);
  reader.read(bar.low, read_decimal_column, 5);
  reader.read(bar.close, read_decimal_column, 6);
  reader.read(bar.volume, read_int64_column, 7);
  bar.id = -1;
  bar.instrument_id = instrument_id;
  bar.source_id = 0;
  bar.imported_at = DateTime{};
  if (reader.failure) return std::unexpected(std::move(*reader.failure));
  return {};
}

AppResult<void> map_raw_bar(sqlite3_stmt* row, DailyPrice& bar, std::string_view&) {
  KELVATRO_TRY(read, map_raw_price_row(row));
  bar = std::move(*read);
  return {};
}

// A run's bars are read whole, thousands at a time, each into its place in the list: the list is sized
// once from the period (one row per day at most, by the tables' unique key) instead of growing, which
// costs more than the reads themselves. `map` reads a row into a bar and hands out its date's stored
// text, which goes to `stored_dates` when given.
template <class Map>
AppResult<std::vector<DailyPrice>> collect_bars(sqlite3* db, std::string_view sql, std::int64_t instrument_id,
                                                Date from, Date to, Map map,
                                                std::vector<std::string>* stored_dates = nullptr) {
  KELVATRO_TRY(query, prepare(db, sql));
  if (auto bound = bind_params(query->get(), {int_param(instrument_id), date_param(from), date_param(to)}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  constexpr std::int64_t kMostReserved = 1 << 16;
  const auto reserved =
      static_cast<std::size_t>(std::clamp<std::int64_t>(days_between(from, to) + 1, 0, kMostReserved));
  std::vector<DailyPrice> bars;
  bars.reserve(reserved);
  if (stored_dates != nullptr) stored_dates->reserve(reserved);
  while (true) {
    KELVATRO_TRY(has_row, step(query->get()));
    if (!*has_row) return bars;
    std::string_view date_text;
    KELVATRO_TRY_VOID(map(query->get(), bars.emplace_back(), date_text));
    if (stored_dates != nullptr) stored_dates->emplace_back(date_text);
  }
}

}  // namespace

namespace {

// Every column of a raw price row but its import stamp (column 9).
void read_price_columns(ColumnReader& reader, DailyPrice& out) {
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.instrument_id, read_int64_column, 1);
  reader.read(out.date, read_date_column, 2);
  reader.read(out.open, read_decimal_column, 3);
  reader.read(out.high, read_decimal_column, 4);
  reader.read(out.low, read_decimal_column, 5);
  reader.read(out.close, read_decimal_column, 6);
  reader.read(out.volume, read_int64_column, 7);
  reader.read(out.source_id, read_int64_column, 8);
}

AppResult<DailyPrice> map_raw_price_row_without_stamp(sqlite3_stmt* row) {
  DailyPrice out;
  ColumnReader reader{row};
  read_price_columns(reader, out);
  return reader.finish(std::move(out));
}

}  // namespace

AppResult<DailyPrice> map_raw_price_row(sqlite3_stmt* row) {
  DailyPrice out;
  ColumnReader reader{row};
  read_price_columns(reader, out);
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
  KELVATRO_TRY(query, prepare(db, sql));
  if (auto bound = bind_params(query->get(), {int_param(instrument_id)}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return collect_daily_prices(query->get());
}

AppResult<std::vector<DailyPrice>> list_raw_prices_unstamped(sqlite3* db, std::int64_t instrument_id) {
  auto query =
      prepare(db,
              "SELECT id, instrument_id, date, open, high, low, close, volume, source_id FROM daily_prices_raw "
              "WHERE instrument_id = ?1 ORDER BY date");
  if (!query) return std::unexpected(std::move(query.error()));
  if (auto bound = bind_params(query->get(), {int_param(instrument_id)}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return collect_rows(query->get(), map_raw_price_row_without_stamp);
}

AppResult<std::vector<DailyPrice>> list_raw_prices_before(sqlite3* db, std::int64_t instrument_id, Date before) {
  // The raw columns in mapper order less the last, so a failing column names the index it has there.
  auto query =
      prepare(db,
              "SELECT id, instrument_id, date, open, high, low, close, volume, source_id FROM daily_prices_raw "
              "WHERE instrument_id = ?1 AND date < ?2 ORDER BY date");
  if (!query) return std::unexpected(std::move(query.error()));
  if (auto bound = bind_params(query->get(), {int_param(instrument_id), date_param(before)}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return collect_rows(query->get(), map_raw_price_row_without_stamp);
}

AppResult<std::size_t> copy_raw_prices_to_adjusted(sqlite3* db, std::int64_t instrument_id, std::optional<Date> from) {
  // Stored dates are "%Y-%m-%d" texts, so their text order is their calendar order; the empty text comes
  // before every date. Oldest first, as the rows of a computed series are inserted.
  auto copied =
      execute_statement(db,
                        "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, "
                        "adj_close, adj_volume) SELECT instrument_id, date, open, high, low, close, volume "
                        "FROM daily_prices_raw WHERE instrument_id = ?1 AND date >= ?2 ORDER BY date",
                        {int_param(instrument_id), from ? date_param(*from) : text_param("")});
  if (!copied) return std::unexpected(std::move(copied.error()));
  return static_cast<std::size_t>(*copied);
}

AppResult<std::size_t> upsert_raw_prices(sqlite3* db, std::span<const NewRawPrice> rows) {
  KELVATRO_TRY(unit, begin_write_unit(db));
  // The import stamp, the column's default, is taken once for all the rows instead of once per row.
  KELVATRO_TRY(stamp, query_one(db, "SELECT datetime('now')", {}, read_text_column_0, "datetime gave no row"));
  return write_rows(*unit, db,
                    "INSERT INTO daily_prices_raw (instrument_id, date, open, high, low, close, volume, source_id, "
                    "imported_at)",
                    9,
                    "ON CONFLICT(instrument_id, date) DO UPDATE SET "
                    "open = excluded.open, high = excluded.high, low = excluded.low, close = excluded.close, "
                    "volume = excluded.volume, source_id = excluded.source_id, imported_at = excluded.imported_at",
                    rows, [&stamp = *stamp](RowBinder& bind, const NewRawPrice& row) {
                      bind.integer(row.instrument_id);
                      bind.date(row.date);
                      bind.decimal(row.open);
                      bind.decimal(row.high);
                      bind.decimal(row.low);
                      bind.decimal(row.close);
                      bind.integer(row.volume);
                      bind.integer(row.source_id);
                      bind.kept_text(stamp);
                    });
}

AppResult<std::size_t> replace_adjusted_prices(sqlite3* db, std::int64_t instrument_id,
                                               std::span<const AdjustedPrice> rows) {
  KELVATRO_TRY(unit, begin_write_unit(db));
  auto deleted =
      execute_statement(db, "DELETE FROM daily_prices_adjusted WHERE instrument_id = ?1", {int_param(instrument_id)});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return write_rows(*unit, db,
                    "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, "
                    "adj_volume)",
                    7,
                    "ON CONFLICT(instrument_id, date) DO UPDATE SET "
                    "adj_open = excluded.adj_open, adj_high = excluded.adj_high, adj_low = excluded.adj_low, "
                    "adj_close = excluded.adj_close, adj_volume = excluded.adj_volume",
                    rows, [](RowBinder& bind, const AdjustedPrice& row) {
                      bind.integer(row.instrument_id);
                      bind.date(row.date);
                      bind.decimal(row.adj_open);
                      bind.decimal(row.adj_high);
                      bind.decimal(row.adj_low);
                      bind.decimal(row.adj_close);
                      bind.integer(row.adj_volume);
                    });
}

AppResult<std::size_t> upsert_file_adjusted_closes(sqlite3* db, std::span<const FileAdjustedClose> closes) {
  KELVATRO_TRY(unit, begin_write_unit(db));
  return write_rows(*unit, db, "INSERT INTO file_adjusted_closes (instrument_id, date, adj_close)", 3,
                    "ON CONFLICT(instrument_id, date) DO UPDATE SET adj_close = excluded.adj_close", closes,
                    [](RowBinder& bind, const FileAdjustedClose& row) {
                      bind.integer(row.instrument_id);
                      bind.date(row.date);
                      bind.decimal(row.adj_close);
                    });
}

AppResult<std::size_t> delete_file_adjusted_closes_on(sqlite3* db, std::int64_t instrument_id,
                                                      std::span<const Date> dates) {
  KELVATRO_TRY(any, has_file_adjusted_closes(db, instrument_id));
  if (!*any || dates.empty()) return 0;
  KELVATRO_TRY(statement, prepare(db, "DELETE FROM file_adjusted_closes WHERE instrument_id = ?1 AND date = ?2"));
  std::size_t removed = 0;
  for (const Date& date : dates) {
    if (auto bound = bind_params(statement->get(), {int_param(instrument_id), date_param(date)}); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    KELVATRO_TRY_VOID(run_to_end(statement->get()));
    removed += static_cast<std::size_t>(sqlite3_changes(db));
    reset_statement(statement->get());
  }
  return removed;
}

AppResult<std::vector<FileAdjustedClose>> list_file_adjusted_closes(sqlite3* db, std::int64_t instrument_id) {
  return query_all(db,
                   "SELECT instrument_id, date, adj_close FROM file_adjusted_closes WHERE instrument_id = ?1 "
                   "ORDER BY date",
                   {int_param(instrument_id)}, [](sqlite3_stmt* row) -> AppResult<FileAdjustedClose> {
                     FileAdjustedClose out;
                     ColumnReader reader{row};
                     reader.read(out.instrument_id, read_int64_column, 0);
                     reader.read(out.date, read_date_column, 1);
                     reader.read(out.adj_close, read_decimal_column, 2);
                     return reader.finish(std::move(out));
                   });
}

AppResult<std::vector<AdjustedClose>> list_adjusted_closes(sqlite3* db, std::int64_t instrument_id) {
  return query_all(db, "SELECT date, adj_close FROM daily_prices_adjusted WHERE instrument_id = ?1 ORDER BY date",
                   {int_param(instrument_id)}, [](sqlite3_stmt* row) -> AppResult<AdjustedClose> {
                     AdjustedClose out;
                     ColumnReader reader{row};
                     reader.read(out.date, read_date_column, 0);
                     reader.read(out.adj_close, read_decimal_column, 1);
                     return reader.finish(std::move(out));
                   });
}

AppResult<bool> adjusted_closes_depart_from_file_closes(sqlite3* db, std::int64_t instrument_id) {
  struct ClosePair {
    Decimal adjusted;
    Decimal file;
  };
  // The file's closes lead: an instrument without them costs one probe of their key.
  KELVATRO_TRY(pairs, query_all(db,
                                "SELECT a.adj_close, f.adj_close FROM file_adjusted_closes AS f "
                                "CROSS JOIN daily_prices_adjusted AS a "
                                "ON a.instrument_id = f.instrument_id AND a.date = f.date "
                                "WHERE f.instrument_id = ?1 AND a.adj_close <> f.adj_close",
                                {int_param(instrument_id)}, [](sqlite3_stmt* row) -> AppResult<ClosePair> {
                                  ClosePair out;
                                  ColumnReader reader{row};
                                  reader.read(out.adjusted, read_decimal_column, 0);
                                  reader.read(out.file, read_decimal_column, 1);
                                  return reader.finish(std::move(out));
                                }));
  return std::any_of(pairs->begin(), pairs->end(), [](const ClosePair& pair) { return pair.adjusted != pair.file; });
}

AppResult<std::vector<RawClose>> list_raw_closes(sqlite3* db, std::int64_t instrument_id) {
  return query_all(db, "SELECT date, close FROM daily_prices_raw WHERE instrument_id = ?1 ORDER BY date",
                   {int_param(instrument_id)}, [](sqlite3_stmt* row) -> AppResult<RawClose> {
                     RawClose out;
                     ColumnReader reader{row};
                     reader.read(out.date, read_date_column, 0);
                     reader.read(out.close, read_decimal_column, 1);
                     return reader.finish(std::move(out));
                   });
}

AppResult<std::int64_t> delete_instrument_prices(sqlite3* db, std::int64_t instrument_id) {
  KELVATRO_TRY(unit, begin_write_unit(db));
  for (const char* sql : {"DELETE FROM file_adjusted_closes WHERE instrument_id = ?1",
                          "DELETE FROM daily_prices_adjusted WHERE instrument_id = ?1"}) {
    KELVATRO_TRY(deleted, execute_statement(db, sql, {int_param(instrument_id)}));
  }
  KELVATRO_TRY(
      raw, execute_statement(db, "DELETE FROM daily_prices_raw WHERE instrument_id = ?1", {int_param(instrument_id)}));
  KELVATRO_TRY_VOID(finish_write_unit(*unit));
  return *raw;
}

AppResult<bool> has_raw_prices(sqlite3* db, std::int64_t instrument_id) {
  KELVATRO_TRY(found, query_one(db, "SELECT EXISTS (SELECT 1 FROM daily_prices_raw WHERE instrument_id = ?1)",
                                {int_param(instrument_id)}, read_count, "EXISTS gave no row"));
  return *found != 0;
}

AppResult<bool> has_file_adjusted_closes(sqlite3* db, std::int64_t instrument_id) {
  KELVATRO_TRY(found, query_one(db, "SELECT EXISTS (SELECT 1 FROM file_adjusted_closes WHERE instrument_id = ?1)",
                                {int_param(instrument_id)}, read_count, "EXISTS gave no row"));
  return *found != 0;
}

namespace {

// The dates of an instrument's rows of one table in a period, in their stored text order, read one at a
// time along the table's (instrument_id, date) index without touching the rows.
struct DateWalk {
  Statement statement;
  std::optional<std::string_view> current;  // the stored text, valid until the next step
};

AppResult<DateWalk> start_date_walk(sqlite3* db, std::string_view sql, std::int64_t instrument_id, Date from, Date to) {
  KELVATRO_TRY(query, prepare(db, sql));
  if (auto bound = bind_params(query->get(), {int_param(instrument_id), date_param(from), date_param(to)}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  return DateWalk{std::move(*query), std::nullopt};
}

AppResult<void> advance(DateWalk& walk) {
  KELVATRO_TRY(has_row, step(walk.statement.get()));
  walk.current.reset();
  if (*has_row) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(walk.statement.get(), 0));
    const int size = sqlite3_column_bytes(walk.statement.get(), 0);
    walk.current = text == nullptr ? std::string_view{} : std::string_view(text, static_cast<std::size_t>(size));
  }
  return {};
}

// Moves `walk` to its first date not before `date`; true when that date is `date`. The texts compare as
// the engine's binary collation compares them (bytes, then length), the order the walks read them in;
// each step compares once.
AppResult<bool> walk_to(DateWalk& walk, std::string_view date) {
  while (walk.current) {
    const int order = walk.current->compare(date);
    if (order >= 0) return order == 0;
    KELVATRO_TRY_VOID(advance(walk));
  }
  return false;
}

}  // namespace

AppResult<PeriodCoverage> period_coverage(sqlite3* db, std::int64_t instrument_id, Date from, Date to,
                                          std::span<const std::string> adjusted_dates) {
  // The raw days of the period matched in date order against the adjusted rows and the file's adjusted
  // closes of the same period: index walks instead of two lookups per raw day. A day matches when its
  // stored text is the same, as an equality of the two columns would find it.
  KELVATRO_TRY(raw, start_date_walk(db,
                                    "SELECT date FROM daily_prices_raw WHERE instrument_id = ?1 AND date >= ?2 AND "
                                    "date <= ?3 ORDER BY date",
                                    instrument_id, from, to));
  KELVATRO_TRY(file, start_date_walk(db,
                                     "SELECT date FROM file_adjusted_closes WHERE instrument_id = ?1 AND date >= ?2 "
                                     "AND date <= ?3 ORDER BY date",
                                     instrument_id, from, to));
  KELVATRO_TRY_VOID(advance(*file));
  auto adjusted = adjusted_dates.begin();
  PeriodCoverage out;
  while (true) {
    KELVATRO_TRY_VOID(advance(*raw));
    if (!raw->current) return out;
    const std::string_view date = *raw->current;
    ++out.raw_days;
    int order = -1;
    while (adjusted != adjusted_dates.end() && (order = std::string_view(*adjusted).compare(date)) < 0) ++adjusted;
    if (adjusted == adjusted_dates.end() || order != 0) ++out.raw_days_without_adjusted;
    KELVATRO_TRY(has_file_close, walk_to(*file, date));
    if (*has_file_close) ++out.raw_days_with_file_close;
  }
}

AppResult<PeriodCoverage> period_coverage(sqlite3* db, std::int64_t instrument_id, Date from, Date to) {
  KELVATRO_TRY(adjusted, start_date_walk(db,
                                         "SELECT date FROM daily_prices_adjusted WHERE instrument_id = ?1 AND "
                                         "date >= ?2 AND date <= ?3 ORDER BY date",
                                         instrument_id, from, to));
  std::vector<std::string> dates;
  while (true) {
    KELVATRO_TRY_VOID(advance(*adjusted));
    if (!adjusted->current) break;
    dates.emplace_back(*adjusted->current);
  }
  return period_coverage(db, instrument_id, from, to, dates);
}

AppResult<RawPriceSpan> summarize_raw_prices(sqlite3* db, std::int64_t instrument_id) {
  RawPriceSpan span;
  KELVATRO_TRY(count, query_one(db, "SELECT COUNT(*) FROM daily_prices_raw WHERE instrument_id = ?1",
                                {int_param(instrument_id)}, read_count, "COUNT gave no row"));
  span.price_count = *count;
  auto earliest = raw_date_bound(db, "SELECT MIN(date) FROM daily_prices_raw WHERE instrument_id = ?1", instrument_id);
  if (!earliest) return std::unexpected(std::move(earliest.error()));
  span.earliest = *earliest;
  auto latest = raw_date_bound(db, "SELECT MAX(date) FROM daily_prices_raw WHERE instrument_id = ?1", instrument_id);
  if (!latest) return std::unexpected(std::move(latest.error()));
  span.latest = *latest;
  return span;
}

AppResult<std::int64_t> count_source_prices(sqlite3* db, std::int64_t source_id) {
  return query_one(db, "SELECT COUNT(*) FROM daily_prices_raw WHERE source_id = ?1", {int_param(source_id)}, read_count,
                   "COUNT gave no row");
}

AppResult<std::vector<DailyPrice>> select_adjusted_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                                 Date to, std::vector<std::string>* stored_dates) {
  return collect_bars(
      db, kAdjustedInRange, instrument_id, from, to,
      [instrument_id](sqlite3_stmt* row, DailyPrice& bar, std::string_view& date_text) {
        return map_adjusted_bar(row, instrument_id, bar, date_text);
      },
      stored_dates);
}

AppResult<std::vector<DailyPrice>> select_raw_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                            Date to) {
  return collect_bars(db, kRawInRange, instrument_id, from, to, map_raw_bar);
}

}  // namespace kelvatro
