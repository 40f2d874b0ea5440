// Row access of the daily price tables: raw imported rows (mapped to the engine's DailyPrice), the
// adjusted series (AdjustedPriceRow) and the adjusted closes a price file brought itself; their
// listings, the span of an instrument's raw rows, the bars of a run's period and how far the adjusted
// series covers it. The bulk writes are all-or-nothing: one write unit (a transaction of their own, or
// the caller's), rows written in order, many to a statement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

struct NewRawPrice {
  std::int64_t instrument_id = 0;
  Date date;
  Decimal open;
  Decimal high;
  Decimal low;
  Decimal close;
  std::int64_t volume = 0;
  std::int64_t source_id = 0;
};

// One stored row of the adjusted series.
struct AdjustedPriceRow {
  std::int64_t id = 0;
  std::int64_t instrument_id = 0;
  Date date;
  Decimal adj_open;
  Decimal adj_high;
  Decimal adj_low;
  Decimal adj_close;
  std::int64_t adj_volume = 0;
};

// The ten raw-price columns and the eight adjusted-price columns in mapper order.
inline constexpr std::string_view kRawPriceColumns =
    "SELECT id, instrument_id, date, open, high, low, close, volume, source_id, imported_at";
inline constexpr std::string_view kAdjustedPriceColumns =
    "SELECT id, instrument_id, date, adj_open, adj_high, adj_low, adj_close, adj_volume";

AppResult<DailyPrice> map_raw_price_row(sqlite3_stmt* row);
AppResult<AdjustedPriceRow> map_adjusted_price_row(sqlite3_stmt* row);
// Runs a prepared, bound query over the raw-price columns and maps every row.
AppResult<std::vector<DailyPrice>> collect_daily_prices(sqlite3_stmt* query);

// Every raw row of the instrument, oldest date first.
AppResult<std::vector<DailyPrice>> list_raw_prices(sqlite3* db, std::int64_t instrument_id);
// The same rows without their import stamps (imported_at left at its default), for the computations
// that never read it.
AppResult<std::vector<DailyPrice>> list_raw_prices_unstamped(sqlite3* db, std::int64_t instrument_id);

// The instrument's raw rows dated before `before`, oldest date first, as the adjusted series needs them:
// every column but imported_at, which is left at the epoch (the rebuild never looks at it, and reading
// it back was a tenth of a rebuild). A column that does not read fails as in list_raw_prices.
AppResult<std::vector<DailyPrice>> list_raw_prices_before(sqlite3* db, std::int64_t instrument_id, Date before);

// Inserts the instrument's raw rows dated `from` or later (all of them when absent) into its adjusted
// series unchanged, oldest first: prices as stored, the raw volume. The instrument must have no adjusted
// row on those dates. Returns the number of rows copied.
AppResult<std::size_t> copy_raw_prices_to_adjusted(sqlite3* db, std::int64_t instrument_id, std::optional<Date> from);

// Inserts each row or updates the stored day in place (same id, fresh imported_at); returns the number
// of rows given. A failing row leaves none of the call's rows stored.
AppResult<std::size_t> upsert_raw_prices(sqlite3* db, std::span<const NewRawPrice> rows);

// Deletes the instrument's adjusted rows and inserts `rows`; returns the number of rows given. On
// failure the deleted rows are back. An empty list leaves the instrument without adjusted rows.
AppResult<std::size_t> replace_adjusted_prices(sqlite3* db, std::int64_t instrument_id,
                                               std::span<const AdjustedPrice> rows);

// One adjusted close a price file gave for a day of the instrument.
struct FileAdjustedClose {
  std::int64_t instrument_id = 0;
  Date date;
  Decimal adj_close;
};

// Stores the file's adjusted closes over those of the same days and keeps the instrument's others (a
// date given twice keeps the later). Returns the number of rows given; a failing row stores none.
AppResult<std::size_t> upsert_file_adjusted_closes(sqlite3* db, std::span<const FileAdjustedClose> closes);

// Forgets the file's adjusted closes of the given days of the instrument: a file without adjusted
// closes replaced their raw rows. Returns the number of closes removed.
AppResult<std::size_t> delete_file_adjusted_closes_on(sqlite3* db, std::int64_t instrument_id,
                                                      std::span<const Date> dates);

// Every stored file adjusted close of the instrument, oldest date first.
AppResult<std::vector<FileAdjustedClose>> list_file_adjusted_closes(sqlite3* db, std::int64_t instrument_id);

// One stored day's adjusted close.
struct AdjustedClose {
  Date date;
  Decimal adj_close;
};
// Every adjusted close of the instrument, oldest date first.
AppResult<std::vector<AdjustedClose>> list_adjusted_closes(sqlite3* db, std::int64_t instrument_id);

// True when a day of the instrument has both an adjusted row and a file adjusted close and the two
// closes differ in value. A file's day rebuilt from its kept close stores that close as it reads, so
// only the days whose two texts differ are read and compared.
AppResult<bool> adjusted_closes_depart_from_file_closes(sqlite3* db, std::int64_t instrument_id);

// One stored day's raw close.
struct RawClose {
  Date date;
  Decimal close;
};
// Every raw close of the instrument, oldest date first (the closes alone: what an import compares).
AppResult<std::vector<RawClose>> list_raw_closes(sqlite3* db, std::int64_t instrument_id);

// Removes every raw row, adjusted row and file adjusted close of the instrument (the instrument and its
// actions stay): an import that replaces the stored series. Returns the raw rows removed.
AppResult<std::int64_t> delete_instrument_prices(sqlite3* db, std::int64_t instrument_id);

// True when the instrument has at least one adjusted close from a file.
AppResult<bool> has_file_adjusted_closes(sqlite3* db, std::int64_t instrument_id);
// Whether the instrument has any raw row.
AppResult<bool> has_raw_prices(sqlite3* db, std::int64_t instrument_id);

// How the stored series meet the raw trading days of a period (bounds inclusive): the raw days, those
// of them without an adjusted row, and those with an adjusted close from a file.
struct PeriodCoverage {
  std::int64_t raw_days = 0;
  std::int64_t raw_days_without_adjusted = 0;
  std::int64_t raw_days_with_file_close = 0;
};
AppResult<PeriodCoverage> period_coverage(sqlite3* db, std::int64_t instrument_id, Date from, Date to);
// The same, given the stored date texts of the instrument's adjusted rows in the period in their text
// order (as select_adjusted_bars_in_range hands them out), which it then does not read again.
AppResult<PeriodCoverage> period_coverage(sqlite3* db, std::int64_t instrument_id, Date from, Date to,
                                          std::span<const std::string> adjusted_dates);

// Count and date span of an instrument's raw rows; an id without rows gives 0 and no dates. A stored
// date that does not read is Conversion "Invalid date in DB: {}" with the date reader's reason.
struct RawPriceSpan {
  std::int64_t price_count = 0;
  std::optional<Date> earliest;
  std::optional<Date> latest;
};
AppResult<RawPriceSpan> summarize_raw_prices(sqlite3* db, std::int64_t instrument_id);

// Raw price rows that name the source (0 for an id without rows).
AppResult<std::int64_t> count_source_prices(sqlite3* db, std::int64_t source_id);

// The instrument's adjusted rows with from <= date <= to (both bounds inclusive), oldest first, as bars:
// the adjusted prices and volume, id -1, source 0, imported at the epoch (an adjusted day has no raw row
// of its own). The first row that does not convert ends the read with its error. Each row's stored
// date text goes to `stored_dates` too, when given (for period_coverage).
AppResult<std::vector<DailyPrice>> select_adjusted_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                                 Date to,
                                                                 std::vector<std::string>* stored_dates = nullptr);

// The same period of the raw table, rows as the raw mapper reads them.
AppResult<std::vector<DailyPrice>> select_raw_bars_in_range(sqlite3* db, std::int64_t instrument_id, Date from,
                                                            Date to);

}  // namespace kelvatro
