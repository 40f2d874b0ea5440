// Row access the market-data commands need beyond the per-table functions: the instrument search with
// its LIKE escaping, the span of an instrument's raw prices, the data-source lookups and flags of the
// imports and the source list, the checked delete of one corporate action, and the removal of a data
// source with everything it leaves without prices. The caller holds the DbState lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

// The query made literal for LIKE ... ESCAPE '\': backslashes doubled first, then "%" and "_" escaped.
std::string escape_like_pattern(std::string_view query);

// Instruments whose code or name contains `query` (SQLite's LIKE: ASCII letters in either case),
// narrowed by the market and sector codes that are present (an empty text filters on the empty text),
// ordered by code, without a row limit.
AppResult<std::vector<Instrument>> search_instrument_rows(sqlite3* db, std::string_view query,
                                                          const std::optional<std::string>& market_code,
                                                          const std::optional<std::string>& sector_code);

// Count and date span of an instrument's raw rows; an id without rows gives 0 and no dates. A stored
// date that does not read is Conversion "Invalid date in DB: {}" with the date reader's reason.
struct RawPriceSpan {
  std::int64_t price_count = 0;
  std::optional<Date> earliest;
  std::optional<Date> latest;
};
AppResult<RawPriceSpan> summarize_raw_prices(sqlite3* db, std::int64_t instrument_id);

// The source a broker layout imports into: of the rows with the type (LIMIT 1), the last collected;
// nullopt when there is none.
AppResult<std::optional<DataSource>> find_data_source_of_type(sqlite3* db, DataSourceType type);

// Sets last_synced_at to the database's current time; NotFound "DataSource with id {} not found" when no
// row has the id.
AppResult<void> stamp_data_source_synced(sqlite3* db, std::int64_t source_id);

// Sets is_enabled; NotFound "DataSource with id {} not found" when no row has the id. Setting the value
// the row already has is no error.
AppResult<void> set_data_source_enabled(sqlite3* db, std::int64_t source_id, bool enabled);

// Deletes the action only when it belongs to the instrument; NotFound "Corporate action with id {} not
// found" when no row has both ids.
AppResult<void> delete_corporate_action_row(sqlite3* db, std::int64_t action_id, std::int64_t instrument_id);

// Removes a data source: its corporate actions are detached, its index and raw prices deleted, then the
// source row itself (NotFound "DataSource with id {} not found" when there is none, after which the
// caller must roll back), then every adjusted day left without its raw day, and last the adjusted rows,
// actions and instruments of instruments left without raw prices that no backtest or trade names.
// Several statements: the caller wraps them in one transaction.
AppResult<void> delete_data_source_rows(sqlite3* db, std::int64_t source_id);

}  // namespace kelvatro
