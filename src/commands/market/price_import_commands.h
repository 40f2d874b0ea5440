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
#include <utility>
#include <vector>

#include "adapters/import_records.h"
#include "commands/command.h"
#include "commands/state.h"
#include "core/error.h"
#include "database/prices.h"
#include "database/sqlite.h"
#include "market/price_checks.h"
#include "market/series_match.h"
#include "model/import_result.h"
#include "model/market.h"

namespace kelvatro {

// The length limits of an import's texts, in this order: the code as sent above 20 UTF-8 bytes, then the
// trimmed name and market name above 100 characters. The failure text, or nullopt when all pass.
std::optional<std::string> check_import_text_lengths(std::string_view instrument_code,
                                                     const std::optional<std::string>& instrument_name,
                                                     const std::optional<std::string>& market_name);

// "Invalid market code: {} (expected JP or US)" for a chosen market that is neither; nullopt otherwise.
std::optional<std::string> check_import_market_code(const std::optional<std::string>& market_code);

// Creates or updates the instrument of the parsed file's normalised code, with the layout's market, or
// `market_code` (the one the user chose) where the layout decides none. A name, type or market name not
// given (blank, absent, or for the type not one of the four texts) keeps an existing instrument's value
// and takes the default in a new one; so does a market neither decides.
AppResult<Instrument> upsert_imported_instrument(sqlite3* db, const ParsedCsv& parsed,
                                                 const std::optional<std::string>& instrument_name,
                                                 const std::optional<std::string>& instrument_type,
                                                 const std::optional<std::string>& market_name,
                                                 const std::optional<std::string>& market_code = std::nullopt);

// Writes the file's rows as the instrument's raw prices from `source_id` (a stored day is overwritten;
// of two rows with one date the later wins) and its own adjusted closes over those kept for the same days
// (a file without them drops the kept ones of its days), then rebuilds the adjusted series from all raw
// rows, kept adjusted closes and actions.
AppResult<void> store_imported_prices(sqlite3* db, std::int64_t instrument_id, std::int64_t source_id,
                                      const ParsedCsv& parsed);

// What an import found against the stored series, besides the file's own diagnosis.
struct ImportFindings {
  std::vector<SplitSuspect> split_suspects;   // on the file's days, against the stored day before
  std::optional<DistantClose> distant_close;  // a file beside the stored days, at a distant price
  // The instrument's raw days and those with a file's adjusted close, when only some have one.
  std::optional<PeriodCoverage> adjusted_coverage;
  std::size_t removed_action_count = 0;  // actions a replacing file was already adjusted for
};

// What an import stopped at. OtherSeries and Restated as compare_with_stored finds them (Restated only for
// a file without adjusted closes); HoldsActions: a file whose own adjusted closes already include
// registered splits, which the adjusted series would otherwise apply a second time.
enum class ConflictKind { OtherSeries, Restated, HoldsActions };

// A file whose closes contradict the stored ones or the registered splits: nothing was stored, and the
// user is asked.
struct ImportConflict {
  ConflictKind kind = ConflictKind::OtherSeries;
  SeriesComparison comparison;
  std::string instrument_code;
  // The splits the file is already adjusted for: its proportion is theirs. A replacing import removes them.
  std::vector<CorporateAction> held_actions;
  RawPriceSpan stored;  // the stored days a replacing import removes
  std::size_t file_days = 0;
  std::optional<std::pair<Date, Date>> file_range;
};

// The outcome of store_import: the instrument's id and what was found, or the question.
struct StoredImport {
  std::int64_t instrument_id = 0;
  std::optional<ImportConflict> conflict;
  ImportFindings findings;
};

// {"conflict":{"kind":"restated"|"other_series"|"holds_actions","instrument_code","shared_days","first_shared_date",
// "stored_close","file_close","ratio","changed_until","held_actions":[..],"stored_days","stored_from",
// "stored_to","file_days","file_from","file_to"}}: the ratio with four significant digits.
void write_import_conflict(std::string& out, const ImportConflict& conflict);

// The ImportResult's keys, then the findings' ("split_suspects", "distant_close", "adjusted_coverage",
// "removed_action_count"), each only when there is something to say.
void write_import_reply(std::string& out, const ImportResult& result, const ImportFindings& findings);

// Finds or creates the data source an import writes to; a disabled source fails with the
// "data_source_disabled" conversion.
using ImportSourceFinder = std::function<AppResult<DataSource>(sqlite3* db)>;

// Every database write of an import in one write unit (its own transaction), all kept or all undone: the instrument,
// the source `find_source` gives, the raw rows and the adjusted series, and the synchronisation stamp. First the
// file's closes are compared with the stored ones (compare_with_stored): another series, or a file without
// adjusted closes whose earlier days stand in a steady proportion of the stored ones, is a conflict; without
// `replace_stored_days` nothing is written and the conflict comes back; with it the instrument's stored days
// (raw, adjusted and file closes) and the splits the file already holds are removed first, so that the
// series is the file's alone. A file with adjusted closes that already include registered splits inside
// its days (held_in_file_adjusted) is a conflict too; confirmed, those splits are removed and the file is
// merged as any other. Before any of that, the stored series of an instrument without actions is asked
// whether a newer file wrote it (adopt_adjusted_closes_of_newer_file). Returns the instrument's id and the
// findings.
AppResult<StoredImport> store_import(sqlite3* db, const ParsedCsv& parsed,
                                     const std::optional<std::string>& instrument_name,
                                     const std::optional<std::string>& instrument_type,
                                     const std::optional<std::string>& market_name,
                                     const ImportSourceFinder& find_source, bool replace_stored_days,
                                     const std::optional<std::string>& market_code = std::nullopt);

// store_import under the write lock of `state`, taken as an import takes it (lock_db_for_import: the
// small writes waiting go first). The log of a large import is copied into the database file after the
// command has replied (DbState's `log_fold_owed`), not inside its commit.
AppResult<StoredImport> store_import_locked(DbState& state, const ParsedCsv& parsed,
                                            const std::optional<std::string>& instrument_name,
                                            const std::optional<std::string>& instrument_type,
                                            const std::optional<std::string>& market_name,
                                            const ImportSourceFinder& find_source, bool replace_stored_days,
                                            const std::optional<std::string>& market_code = std::nullopt);

// The reply of a stored import (write_import_reply) or the conflict's question (write_import_conflict).
std::string import_reply_text(const StoredImport& stored, const ParsedCsv& parsed, ImportDiagnosis diagnosis);

// The reply record of a stored import.
ImportResult make_import_result(std::int64_t instrument_id, const ParsedCsv& parsed, ImportDiagnosis diagnosis);

// The whole command; `market_code` is the market chosen for a file whose layout decides none ("JP" or
// "US"; the layout's market wins). Failure texts: the length texts, the market code's text, the
// ImportError text, "data_source_disabled",
// "DataSource with id {} not found", "Failed to load data" for an adjusted price out of the decimal
// range, and "A database error occurred". A conflict is a reply, not a failure: the question.
CommandReply import_csv_file(DbState& state, std::span<const std::uint8_t> file_bytes, std::string_view instrument_code,
                             const std::optional<std::string>& instrument_name,
                             const std::optional<std::string>& instrument_type,
                             const std::optional<std::string>& market_name, bool replace_stored_days,
                             const std::optional<std::string>& market_code = std::nullopt);

}  // namespace kelvatro
