// The broker-layout price-file import.
#include "commands/market/price_import_commands.h"

#include <algorithm>
#include <vector>

#include "adapters/broker_csv.h"
#include "adapters/import_result_json.h"
#include "commands/market/adjusted_price_rebuild.h"
#include "core/text.h"
#include "core/try.h"
#include "database/data_sources.h"
#include "database/instruments.h"
#include "database/prices.h"
#include "market/adjusted_prices.h"
#include "market/import_diagnosis.h"

namespace kelvatro {

namespace {

// Half a KiB per row, twice what the rows take, capped at 256 MiB.
std::int64_t import_page_cache_kib(std::size_t rows) {
  constexpr std::size_t kMostKib = 256 * 1024;
  return static_cast<std::int64_t>(std::min(rows / 2 + 1, kMostKib));
}

bool longer_than_100_when_trimmed(const std::optional<std::string>& text) {
  return text && count_scalar_values(trim_unicode(*text)) > 100;
}

// The layout's source, created on the first import of the layout; a disabled one refuses the import.
AppResult<DataSource> layout_data_source(sqlite3* db, DataSourceType type) {
  KELVATRO_TRY(found, find_data_source_of_type(db, type));
  if (!found->has_value()) {
    return insert_data_source(
        db, NewDataSource{type, std::string(data_source_type_db_text(type)), std::nullopt, std::nullopt, true});
  }
  if (!(*found)->is_enabled) return std::unexpected(AppError::conversion(std::string(kDataSourceDisabled)));
  return std::move(**found);
}

}  // namespace

AppResult<std::int64_t> store_import(sqlite3* db, const ParsedCsv& parsed,
                                     const std::optional<std::string>& instrument_name,
                                     const std::optional<std::string>& instrument_type,
                                     const std::optional<std::string>& market_name,
                                     const ImportSourceFinder& find_source) {
  // Room in the page cache for every page the import changes (its rows take about a quarter of a KiB
  // each in the raw and adjusted tables and their indexes), so none is spilled before the commit.
  KELVATRO_TRY(cache, enlarge_page_cache(db, import_page_cache_kib(parsed.rows.size())));
  // One transaction, no savepoint inside it (see WriteUnit): a re-import costs about what a first one does.
  KELVATRO_TRY(unit, begin_write_unit(db));
  KELVATRO_TRY(instrument, upsert_imported_instrument(db, parsed, instrument_name, instrument_type, market_name));
  KELVATRO_TRY(source, find_source(db));
  if (auto stored = store_imported_prices(db, instrument->id, source->id, parsed); !stored) {
    return std::unexpected(std::move(stored.error()));
  }
  if (auto stamped = stamp_data_source_synced(db, source->id); !stamped) {
    return std::unexpected(std::move(stamped.error()));
  }
  KELVATRO_TRY_VOID(finish_write_unit(*unit));
  return instrument->id;
}

AppResult<std::int64_t> store_import_locked(DbState& state, const ParsedCsv& parsed,
                                            const std::optional<std::string>& instrument_name,
                                            const std::optional<std::string>& instrument_type,
                                            const std::optional<std::string>& market_name,
                                            const ImportSourceFinder& find_source) {
  LockedDb locked = lock_db(state);
  // Where the threshold cannot be read the engine copies the log in the commit, as it would have.
  const AppResult<LogFoldDeferral> deferral = defer_log_fold(locked.db);
  auto stored = store_import(locked.db, parsed, instrument_name, instrument_type, market_name, find_source);
  if (deferral && log_fold_due(*deferral)) state.log_fold_owed = true;
  return stored;
}

std::optional<std::string> check_import_text_lengths(std::string_view instrument_code,
                                                     const std::optional<std::string>& instrument_name,
                                                     const std::optional<std::string>& market_name) {
  if (instrument_code.size() > 20) return "Instrument code must be 20 characters or less";
  if (longer_than_100_when_trimmed(instrument_name)) return "Instrument name must be 100 characters or less";
  if (longer_than_100_when_trimmed(market_name)) return "Market name must be 100 characters or less";
  return std::nullopt;
}

AppResult<Instrument> upsert_imported_instrument(sqlite3* db, const ParsedCsv& parsed,
                                                 const std::optional<std::string>& instrument_name,
                                                 const std::optional<std::string>& instrument_type,
                                                 const std::optional<std::string>& market_name) {
  auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
    if (!text) return std::nullopt;
    return std::string_view(*text);
  };
  ImportedInstrument imported =
      imported_instrument(parsed.instrument_code, view(instrument_name), view(instrument_type), view(market_name),
                          estimated_market(parsed.source));
  return upsert_instrument(db, imported.row, imported.given);
}

namespace {

// The instrument's kept file closes on the days `closes` does not give, carried over to their basis
// (rebase_kept_closes): only those that change.
AppResult<std::vector<FileAdjustedClose>> rebased_kept_closes(sqlite3* db, std::int64_t instrument_id,
                                                              std::span<const FileAdjustedClose> closes) {
  KELVATRO_TRY(stored, list_file_adjusted_closes(db, instrument_id));
  std::vector<FileAdjustedClose> out;
  if (stored->empty()) return out;
  std::vector<DayClose> kept, file;
  kept.reserve(stored->size());
  for (const FileAdjustedClose& day : *stored) kept.push_back({day.date, day.adj_close});
  file.reserve(closes.size());
  for (const FileAdjustedClose& day : closes) file.push_back({day.date, day.adj_close});
  auto rebased = rebase_kept_closes(kept, file);
  if (!rebased) return std::unexpected(adjustment_failure_error(rebased.error()));
  out.reserve(rebased->size());
  for (const DayClose& day : *rebased) out.push_back({instrument_id, day.date, day.adj_close});
  return out;
}

bool dates_strictly_increase(std::span<const ParsedPriceRow> rows) {
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (!(rows[i - 1].date < rows[i].date)) return false;
  }
  return true;
}

}  // namespace

AppResult<void> store_imported_prices(sqlite3* db, std::int64_t instrument_id, std::int64_t source_id,
                                      const ParsedCsv& parsed) {
  // A file with its own adjusted closes, one row per day in date order, into an instrument that holds
  // no raw rows and no adjusted closes yet: afterwards the stored rows are exactly the file's, so the
  // rebuild takes them from the file instead of reading them back.
  bool first_rows = false;
  if (parsed.adjusted_closes && !parsed.adjusted_closes->empty() && dates_strictly_increase(parsed.rows)) {
    KELVATRO_TRY(has_rows, has_raw_prices(db, instrument_id));
    KELVATRO_TRY(has_closes, has_file_adjusted_closes(db, instrument_id));
    first_rows = !*has_rows && !*has_closes;
  }
  std::vector<NewRawPrice> raw;
  raw.reserve(parsed.rows.size());
  for (const ParsedPriceRow& row : parsed.rows) {
    raw.push_back({instrument_id, row.date, row.open, row.high, row.low, row.close, row.volume, source_id});
  }
  KELVATRO_TRY_VOID(upsert_raw_prices(db, raw));

  if (parsed.adjusted_closes) {
    // The file's adjusted closes join those kept from earlier files: its own days are replaced, the
    // others stay, so a file of one year leaves the rest of the history as it was.
    const std::vector<Decimal>& adjusted = *parsed.adjusted_closes;
    std::vector<FileAdjustedClose> closes;
    closes.reserve(parsed.rows.size());
    for (std::size_t i = 0; i < std::min(parsed.rows.size(), adjusted.size()); ++i) {
      closes.push_back({instrument_id, parsed.rows[i].date, adjusted[i]});
    }
    // The kept days the file does not give follow the file's basis where the days the two share stand
    // in one new proportion (a file downloaded after a dividend or a split): one series without a step.
    if (!first_rows) {
      KELVATRO_TRY(rebased, rebased_kept_closes(db, instrument_id, closes));
      closes.insert(closes.begin(), rebased->begin(), rebased->end());
    }
    KELVATRO_TRY_VOID(upsert_file_adjusted_closes(db, closes));
    if (first_rows) {
      std::vector<DailyPrice> days;
      days.reserve(parsed.rows.size());
      for (const ParsedPriceRow& row : parsed.rows) {
        DailyPrice day;
        day.instrument_id = instrument_id;
        day.date = row.date;
        day.open = row.open;
        day.high = row.high;
        day.low = row.low;
        day.close = row.close;
        day.volume = row.volume;
        day.source_id = source_id;
        days.push_back(day);
      }
      KELVATRO_TRY_VOID(rebuild_over_stored_file_closes(db, instrument_id, days, closes));
      return {};
    }
  } else {
    // A file without adjusted closes replaced the raw rows of its days: what an earlier file said about
    // those days no longer holds.
    std::vector<Date> dates;
    dates.reserve(parsed.rows.size());
    for (const ParsedPriceRow& row : parsed.rows) dates.push_back(row.date);
    if (auto dropped = delete_file_adjusted_closes_on(db, instrument_id, dates); !dropped) {
      return std::unexpected(std::move(dropped.error()));
    }
  }
  KELVATRO_TRY(rebuilt, rebuild_instrument_adjusted_prices(db, instrument_id));
  return {};
}

ImportResult make_import_result(std::int64_t instrument_id, const ParsedCsv& parsed, ImportDiagnosis diagnosis) {
  ImportResult result;
  result.instrument_id = instrument_id;
  result.instrument_code = parsed.instrument_code;
  result.source_type = parsed.source;
  result.row_count = parsed.row_count;
  result.warnings = parsed.warnings;
  result.detected_format = std::move(diagnosis.detected_format);
  result.date_range = std::move(diagnosis.date_range);
  result.has_adjusted_prices = diagnosis.has_adjusted_prices;
  result.gap_count = diagnosis.gap_count;
  result.gap_details = std::move(diagnosis.gap_details);
  result.ohlc_warnings = std::move(diagnosis.ohlc_warnings);
  result.estimated_market = std::move(diagnosis.estimated_market);
  result.repeated_date_count = diagnosis.repeated_date_count;
  return result;
}

CommandReply import_csv_file(DbState& state, std::span<const std::uint8_t> file_bytes, std::string_view instrument_code,
                             const std::optional<std::string>& instrument_name,
                             const std::optional<std::string>& instrument_type,
                             const std::optional<std::string>& market_name) {
  if (auto too_long = check_import_text_lengths(instrument_code, instrument_name, market_name)) {
    return std::unexpected(failure_text(std::move(*too_long)));
  }
  auto parsed = parse_broker_csv(file_bytes, instrument_code);
  if (!parsed) return std::unexpected(failure_text(import_error_message(std::move(parsed.error()))));
  ImportDiagnosis diagnosis = build_import_diagnosis(*parsed);

  AppResult<std::int64_t> instrument_id =
      store_import_locked(state, *parsed, instrument_name, instrument_type, market_name,
                          [&](sqlite3* db) { return layout_data_source(db, parsed->source); });
  if (!instrument_id) return std::unexpected(app_failure(std::move(instrument_id.error())));

  std::string reply;
  write_import_result(reply, make_import_result(*instrument_id, *parsed, std::move(diagnosis)));
  return reply;
}

}  // namespace kelvatro
