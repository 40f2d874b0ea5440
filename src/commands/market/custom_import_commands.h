// import_csv_custom and list_custom_mappings: a price file in no known layout imported through the
// user's ColumnMapping into a custom_csv data source (named after the mapping, which is then saved in
// it), and the saved mappings offered again. The file is parsed and diagnosed before the database lock;
// the database part is one savepoint, so a refused or failed import leaves nothing behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "adapters/custom_parser.h"
#include "commands/command.h"
#include "commands/state.h"

namespace kelvatro {

// The whole import. The mapping is saved under `mapping_name` trimmed; a name that trims to nothing saves
// no mapping, as no name does. `market_code` ("JP" or "US") is the instrument's market: a custom layout
// decides none. Failure texts: the three length texts, the market code's text, "Mapping name must be 100
// characters or less" (the name trimmed, in characters), the ImportError text (decoding, the code,
// "Duplicate column assignment: ...", "Empty CSV: no data rows found"), "data_source_disabled" when the
// mapping name's source is switched off, "DataSource with id {} not found", the refusal of split ratios or
// adjusted closes that take the adjusted prices out of the decimal range (adjustment_failure_error), and
// "A database error occurred". The reply is the ImportResult JSON with source_type "custom_csv", or the
// conflict's question as import_csv_file replies it.
CommandReply run_custom_import(DbState& state, std::span<const std::uint8_t> file_bytes,
                               std::string_view instrument_code, const std::optional<std::string>& instrument_name,
                               const std::optional<std::string>& instrument_type,
                               const std::optional<std::string>& market_name, const ColumnMapping& mapping,
                               const std::optional<std::string>& mapping_name, bool replace_stored_days,
                               const std::optional<std::string>& market_code = std::nullopt);

// The array of every custom_csv source's SavedMapping that reads, in source id order, disabled sources
// included; sources without a readable config_json are passed over silently.
CommandReply list_custom_mappings(DbState& state);

}  // namespace kelvatro
