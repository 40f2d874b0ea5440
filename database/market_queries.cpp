// The market-data statements of market_queries.h.
#include "database/market_queries.h"

#include <string>

#include "database/columns.h"
#include "database/data_sources.h"
#include "database/instruments.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// Answers questions about stored market data, and changes or removes it. Single values go through
// query_one with a small reader, while lists are prepared, bound and stepped here; a failure is
// handed to the caller as an AppError. Statements aimed at one id use the changed-row count to
// tell a missing row from a finished change. Deleting a data source is a chain in which later
// statements rely on what earlier ones removed; it begins no transaction itself, so keeping the
// chain whole is up to the caller.
std::string data_source_not_found(std::int64_t id) { return "DataSource with id " + std::to_string(id) + " not found"; }

AppResult<std::int64_t> read_count(sqlite3_stmt* row) { return read_int64_column(row, 0); }

// MIN and MAX over no rows still give one row, holding NULL, which is why this reader has to
// accept a missing text.
AppResult<std::optional<std::string>> read_optional_text(sqlite3_stmt* row) { return read_optional_text_column(row, 0); }

// MIN(date) or MAX(date) of the instrument's raw rows, read back as a calendar date.
AppResult<std::optional<Date>> raw_date_bound(sqlite3* db, std::string_view sql, std::int64_t instrument_id) {
  auto text = query_one(db, sql, {int_param(instrument_id)}, read_optional_text, "aggregate gave no row");
  if (!text) return std::unexpected(std::move(text.error()));
  if (!text->has_value()) return std::nullopt;
  auto date = parse_iso_date(**text);
  if (!date) {
    return std::unexpected(AppError::conversion("Invalid date in DB: " + std::string(date_parse_error_text(date.error()))));
  }
  return *date;
}

// Rows of every instrument that has no raw price left and that no backtest or trade names; `column` is
// the instrument id column of the table the statement deletes from.
std::string without_prices_or_history(std::string_view column) {
  // The column name is pasted into the SQL, so pass only fixed names such as "id". NOT IN is never
  // true against a set that holds NULL: one NULL instrument_id in any of the three tables would
  // keep the condition from matching at all.
  std::string c(column);
  return "WHERE " + c + " NOT IN (SELECT DISTINCT instrument_id FROM daily_prices_raw) AND " + c +
         " NOT IN (SELECT DISTINCT instrument_id FROM backtest_trades) AND " + c +
         " NOT IN (SELECT DISTINCT instrument_id FROM backtests)";
}

}  // namespace

std::string escape_like_pattern(std::string_view query) {
  std::string out;
  out.reserve(query.size() + 4);
  // One pass gives the same text as the three replacements in turn: a backslash added for "%" or "_" is
  // never doubled again because the doubling pass has already run.
  for (char c : query) {
    // The backslash goes in front of the character it escapes: a_b becomes a\_b, and a single
    // backslash becomes two.
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

AppResult<std::vector<Instrument>> search_instrument_rows(sqlite3* db, std::string_view query,
                                                          const std::optional<std::string>& market_code,
                                                          const std::optional<std::string>& sector_code) {
  std::string sql = std::string(kInstrumentColumns) +
                    " FROM instruments WHERE (code LIKE ?1 ESCAPE '\\' OR name LIKE ?1 ESCAPE '\\')";
  // One bound value serves both uses of ?1. For the query 5% it is %5\%%, where the outer signs
  // are wildcards and the inner one is literal.
  std::vector<SqlParam> params{text_param("%" + escape_like_pattern(query) + "%")};
  if (market_code) {
    params.push_back(text_param(*market_code));
    sql += " AND market_code = ?" + std::to_string(params.size());
  }
  if (sector_code) {
    params.push_back(text_param(*sector_code));
    sql += " AND sector_code = ?" + std::to_string(params.size());
  }
  sql += " ORDER BY code";

  auto statement = prepare(db, sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = bind_params(statement->get(), std::span<const SqlParam>(params)); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  std::vector<Instrument> out;
  while (true) {
    auto next = next_instrument_row(statement->get());
    if (!next) return std::unexpected(std::move(next.error()));
    if (!next->has_value()) return out;
    out.push_back(std::move(**next));
  }
}

AppResult<RawPriceSpan> summarize_raw_prices(sqlite3* db, std::int64_t instrument_id) {
  // With no raw rows the count is 0 and both dates stay empty, without an error.
  RawPriceSpan span;
  auto count = query_one(db, "SELECT COUNT(*) FROM daily_prices_raw WHERE instrument_id = ?1",
                         {int_param(instrument_id)}, read_count, "COUNT gave no row");
  if (!count) return std::unexpected(std::move(count.error()));
  span.price_count = *count;
  auto earliest = raw_date_bound(db, "SELECT MIN(date) FROM daily_prices_raw WHERE instrument_id = ?1", instrument_id);
  if (!earliest) return std::unexpected(std::move(earliest.error()));
  span.earliest = *earliest;
  auto latest = raw_date_bound(db, "SELECT MAX(date) FROM daily_prices_raw WHERE instrument_id = ?1", instrument_id);
  if (!latest) return std::unexpected(std::move(latest.error()));
  span.latest = *latest;
  return span;
}

AppResult<std::optional<DataSource>> find_data_source_of_type(sqlite3* db, DataSourceType type) {
  // There is no ORDER BY, so which row comes back is not fixed if several sources share the type.
  const std::string sql = std::string(kDataSourceColumns) + " FROM data_sources WHERE source_type = ?1 LIMIT 1";
  auto statement = prepare(db, sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = bind_params(statement->get(), {text_param(data_source_type_db_text(type))}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  auto sources = collect_data_sources(statement->get());
  if (!sources) return std::unexpected(std::move(sources.error()));
  if (sources->empty()) return std::nullopt;
  return std::move(sources->back());
}

AppResult<void> stamp_data_source_synced(sqlite3* db, std::int64_t source_id) {
  // SQLite's datetime('now') gives UTC, not local time, as text in the form YYYY-MM-DD HH:MM:SS.
  auto changed = execute_statement(db, "UPDATE data_sources SET last_synced_at = datetime('now') WHERE id = ?1",
                                   {int_param(source_id)});
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (*changed == 0) return std::unexpected(AppError::not_found(data_source_not_found(source_id)));
  return {};
}

AppResult<void> set_data_source_enabled(sqlite3* db, std::int64_t source_id, bool enabled) {
  auto changed = execute_statement(db, "UPDATE data_sources SET is_enabled = ?1 WHERE id = ?2",
                                   {flag_param(enabled), int_param(source_id)});
  if (!changed) return std::unexpected(std::move(changed.error()));
  // Setting the flag to the value it already has still counts as a changed row, so zero means the
  // id does not exist.
  if (*changed == 0) return std::unexpected(AppError::not_found(data_source_not_found(source_id)));
  return {};
}

AppResult<void> delete_corporate_action_row(sqlite3* db, std::int64_t action_id, std::int64_t instrument_id) {
  // Both ids must match, so an action that belongs to another instrument is left alone and
  // reported as not found.
  auto changed = execute_statement(db, "DELETE FROM corporate_actions WHERE id = ?1 AND instrument_id = ?2",
                                   {int_param(action_id), int_param(instrument_id)});
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (*changed == 0) {
    return std::unexpected(AppError::not_found("Corporate action with id " + std::to_string(action_id) + " not found"));
  }
  return {};
}

AppResult<void> delete_data_source_rows(sqlite3* db, std::int64_t source_id) {
  const SqlParam id = int_param(source_id);
  // Rows in these tables that name the source are dealt with before the source itself, so its
  // deletion leaves none of them pointing to it. Corporate actions are kept and only lose their
  // source; prices are deleted.
  for (std::string_view sql : {"UPDATE corporate_actions SET source_id = NULL WHERE source_id = ?1",
                               "DELETE FROM index_daily_prices WHERE source_id = ?1",
                               "DELETE FROM daily_prices_raw WHERE source_id = ?1"}) {
    if (auto done = execute_statement(db, sql, {id}); !done) return std::unexpected(std::move(done.error()));
  }
  auto deleted = execute_statement(db, "DELETE FROM data_sources WHERE id = ?1", {id});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  // Returning here keeps the cleanup below from running for an unknown id.
  if (*deleted == 0) return std::unexpected(AppError::not_found(data_source_not_found(source_id)));

  // Every adjusted day is derived from the raw day of the same date; once that raw day is gone the
  // adjusted one would let a backtest run on prices of the deleted source, so it goes too.
  const std::string orphaned_adjusted_days =
      "DELETE FROM daily_prices_adjusted WHERE NOT EXISTS (SELECT 1 FROM daily_prices_raw AS raw "
      "WHERE raw.instrument_id = daily_prices_adjusted.instrument_id AND raw.date = daily_prices_adjusted.date)";
  // Instruments go last, after the rows that refer to them. The conditions look at what is left in
  // the tables, not at the source id, so an instrument that had no raw price before matches too.
  // If the source supplied days 1 and 2 and another one day 3, adjusted days 1 and 2 go, while day
  // 3 and the instrument stay. Without day 3 but with a backtest, the adjusted days go, yet the
  // instrument and its corporate actions stay.
  const std::string cleanup[] = {
      orphaned_adjusted_days,
      "DELETE FROM daily_prices_adjusted " + without_prices_or_history("instrument_id"),
      "DELETE FROM corporate_actions " + without_prices_or_history("instrument_id"),
      "DELETE FROM instruments " + without_prices_or_history("id"),
  };
  for (const std::string& sql : cleanup) {
    if (auto done = execute_statement(db, sql, {}); !done) return std::unexpected(std::move(done.error()));
  }
  return {};
}

}  // namespace kelvatro
