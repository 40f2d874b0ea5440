// The custom-mapping import and the list of saved mappings. The database part mirrors the broker import
// (store_import: instrument, source, raw rows, rebuilt adjusted series, stamp, under one savepoint);
// only the source lookup differs, by mapping name rather than by layout.
#include "commands/market/custom_import_commands.h"

#include <algorithm>
#include <vector>

#include "commands/market/price_import_commands.h"
#include "core/json_writer.h"
#include "core/text.h"
#include "core/try.h"
#include "database/data_sources.h"
#include "market/import_diagnosis.h"
#include "model/import_result_json.h"

namespace kelvatro {

namespace {

constexpr std::string_view kUnnamedSourceName = "custom_csv";
// The longest name a mapping is saved under, in characters, as for the instrument's names.
constexpr std::size_t kMostMappingNameCharacters = 100;

// The name a mapping is saved under: the given one trimmed, none when that leaves nothing (the page
// sends no name for a blank field, and an empty name would be a mapping nobody can tell in the list).
// The failure text of a name too long.
CommandResult<std::optional<std::string>> mapping_name_to_save(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  const std::string_view name = trim_unicode(*given);
  if (count_scalar_values(name) > kMostMappingNameCharacters) {
    return std::unexpected(failure_text("Mapping name must be 100 characters or less"));
  }
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

// The source named after the mapping (or the one shared unnamed source), created on first use; a named
// mapping replaces what an enabled source held. A disabled source refuses the import.
AppResult<DataSource> mapping_data_source(sqlite3* db, const std::optional<std::string>& mapping_name,
                                          const std::optional<std::string>& mapping_json) {
  const std::string source_name = mapping_name ? *mapping_name : std::string(kUnnamedSourceName);
  KELVATRO_TRY(found, find_custom_csv_source(db, source_name));
  if (!found->has_value()) {
    return insert_data_source(db,
                              NewDataSource{DataSourceType::CustomCsv, source_name, mapping_json, std::nullopt, true});
  }
  DataSource source = std::move(**found);
  if (!source.is_enabled) return std::unexpected(AppError::conversion(std::string(kDataSourceDisabled)));
  if (mapping_json) {
    if (auto saved = set_data_source_config(db, source.id, *mapping_json); !saved) {
      return std::unexpected(std::move(saved.error()));
    }
    source.config_json = mapping_json;
  }
  return source;
}

}  // namespace

CommandReply run_custom_import(DbState& state, std::span<const std::uint8_t> file_bytes,
                               std::string_view instrument_code, const std::optional<std::string>& instrument_name,
                               const std::optional<std::string>& instrument_type,
                               const std::optional<std::string>& market_name, const ColumnMapping& mapping,
                               const std::optional<std::string>& given_mapping_name, bool replace_stored_days,
                               const std::optional<std::string>& market_code) {
  if (auto too_long = check_import_text_lengths(instrument_code, instrument_name, market_name)) {
    return std::unexpected(failure_text(std::move(*too_long)));
  }
  if (auto market = check_import_market_code(market_code)) return std::unexpected(failure_text(std::move(*market)));
  KELVATRO_TRY(mapping_name, mapping_name_to_save(given_mapping_name));
  auto parsed = parse_custom_csv(file_bytes, instrument_code, mapping);
  if (!parsed) return std::unexpected(failure_text(import_error_message(std::move(parsed.error()))));
  ImportDiagnosis diagnosis = build_import_diagnosis(*parsed);
  // Our writer cannot fail, so the mapping text is ready before the lock is taken.
  std::optional<std::string> mapping_json;
  if (*mapping_name) mapping_json = write_saved_mapping(SavedMapping{**mapping_name, mapping});

  AppResult<StoredImport> stored = store_import_locked(
      state, *parsed, instrument_name, instrument_type, market_name,
      [&](sqlite3* db) { return mapping_data_source(db, *mapping_name, mapping_json); }, replace_stored_days,
      market_code);
  if (!stored) return std::unexpected(app_failure(std::move(stored.error())));
  return import_reply_text(*stored, *parsed, std::move(diagnosis));
}

CommandReply list_custom_mappings(DbState& state) {
  std::vector<SavedMapping> kept;
  {
    LockedDb locked = lock_db_for_reading(state);
    auto sources = list_custom_csv_sources(locked.db);
    if (!sources) return std::unexpected(app_failure(std::move(sources.error())));
    // The listing promises id order; the query itself names none.
    std::stable_sort(sources->begin(), sources->end(),
                     [](const DataSource& a, const DataSource& b) { return a.id < b.id; });
    for (const DataSource& source : *sources) {
      if (!source.config_json) continue;
      if (auto saved = parse_saved_mapping(*source.config_json)) kept.push_back(std::move(*saved));
    }
  }
  std::string reply;
  JsonArrayWriter array = begin_json_array(reply);
  for (const SavedMapping& saved : kept) {
    next_json_element(array);
    reply += write_saved_mapping(saved);
  }
  end_json_array(array);
  return reply;
}

}  // namespace kelvatro
