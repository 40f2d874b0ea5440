// Row access of the custom-mapping import beyond data_sources.h: the custom_csv source a mapping name
// imports into, and the stored mapping (config_json) of a source. The caller holds the DbState lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

// The custom_csv source whose source_name is exactly `source_name` (LIMIT 1); nullopt when none is.
AppResult<std::optional<DataSource>> find_custom_csv_source(sqlite3* db, std::string_view source_name);

// Replaces the source's config_json; NotFound "DataSource with id {} not found" when no row has the id.
AppResult<void> set_data_source_config(sqlite3* db, std::int64_t source_id, std::string_view config_json);

}  // namespace kelvatro
