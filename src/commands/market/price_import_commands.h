// import_csv_file, the command behind the import screen: a price file of a recognised broker or portal
// layout is checked, parsed and diagnosed before the database lock, then stored under it (instrument,
// data source, raw rows, adjusted series, synchronisation stamp) inside one transaction, so a failed
// or killed import changes nothing. The steps shared with the custom-mapping import are exposed here too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "adapters/import_records.h"
#include "commands/command.h"
#include "commands/state.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

// The length limits of an import's texts, in this order: the code as sent above 20 UTF-8 bytes, then the
// trimmed name and market name above 100 characters. The failure text, or nullopt when all pass.
std::optional<std::string> check_import_text_lengths(std::string_view instrument_code,
                                                     const std::optional<std::string>& instrument_name,
                                                     const std::optional<std::string>& market_name);

// Creates or updates the instrument of the parsed file's normalised code, with the layout's market. A
// name, type or market name not given (blank, absent, or for the type not one of the four texts) keeps
// an existing instrument's value and takes the default in a new one.
AppResult<Instrument> upsert_imported_instrument(sqlite3* db, const ParsedCsv& parsed,
                                                 const std::optional<std::string>& instrument_name,
                                                 const std::optional<std::string>& instrument_type,
                                                 const std::optional<std::string>& market_name);

// Writes the file's rows as the instrument's raw prices from `source_id` (a stored day is overwritten;
// of two rows with one date the later wins) and its own adjusted closes over those kept for the same days
// (a file without them drops the kept ones of its days), then rebuilds the adjusted series from all raw
// rows, kept adjusted closes and actions.
AppResult<void> store_imported_prices(sqlite3* db, std::int64_t instrument_id, std::int64_t source_id,
                                      const ParsedCsv& parsed);

// Finds or creates the data source an import writes to; a disabled source fails with the
// "data_source_disabled" conversion.
using ImportSourceFinder = std::function<AppResult<DataSource>(sqlite3* db)>;

// Every database write of an import in one write unit (its own transaction), all kept or all undone: the instrument,
// the source `find_source` gives, the raw rows and the adjusted series, and the synchronisation stamp. Returns the
// instrument's id.
AppResult<std::int64_t> store_import(sqlite3* db, const ParsedCsv& parsed,
                                     const std::optional<std::string>& instrument_name,
                                     const std::optional<std::string>& instrument_type,
                                     const std::optional<std::string>& market_name,
                                     const ImportSourceFinder& find_source);

// store_import under the write lock of `state`. The log of a large import is copied into the database
// file after the command has replied (DbState's `log_fold_owed`), not inside its commit.
AppResult<std::int64_t> store_import_locked(DbState& state, const ParsedCsv& parsed,
                                            const std::optional<std::string>& instrument_name,
                                            const std::optional<std::string>& instrument_type,
                                            const std::optional<std::string>& market_name,
                                            const ImportSourceFinder& find_source);

// The reply record of a stored import.
ImportResult make_import_result(std::int64_t instrument_id, const ParsedCsv& parsed, ImportDiagnosis diagnosis);

// The whole command. Failure texts: the length texts, the ImportError text, "data_source_disabled",
// "DataSource with id {} not found", "Failed to load data" for an adjusted price out of the decimal
// range, and "A database error occurred".
CommandReply import_csv_file(DbState& state, std::span<const std::uint8_t> file_bytes, std::string_view instrument_code,
                             const std::optional<std::string>& instrument_name,
                             const std::optional<std::string>& instrument_type,
                             const std::optional<std::string>& market_name);

}  // namespace kelvatro
