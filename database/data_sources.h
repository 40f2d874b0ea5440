// Row access of the `data_sources` table: the write record NewDataSource, the row mapper, the read,
// insert and list functions, the lookups of the imports (the source of a broker layout, the custom_csv
// source of a mapping name) and the updates of a source's sync time, enabled flag and stored mapping.
// The caller holds the DbState lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

struct NewDataSource {
  DataSourceType source_type = DataSourceType::CustomCsv;
  std::string source_name;
  std::optional<std::string> config_json;
  std::optional<std::int32_t> priority;  // absent: the type's default priority
  bool is_enabled = true;
};

// The seven data-source columns in mapper order; a query over them ends with its FROM clause.
inline constexpr std::string_view kDataSourceColumns =
    "SELECT id, source_type, source_name, config_json, priority, last_synced_at, is_enabled";

AppResult<DataSource> map_data_source_row(sqlite3_stmt* row);

// NotFound "DataSource with id {} not found".
AppResult<DataSource> get_data_source(sqlite3* db, std::int64_t id);
// Inserts and reads the new row back (its last_synced_at is absent).
AppResult<DataSource> insert_data_source(sqlite3* db, const NewDataSource& source);
// Highest priority first; equal priorities in the database's order.
AppResult<std::vector<DataSource>> list_data_sources_by_priority(sqlite3* db);
// Every source of type CustomCsv (the saved column mappings), in no particular order.
AppResult<std::vector<DataSource>> list_custom_csv_sources(sqlite3* db);
// Runs a prepared, bound query over the data-source columns and maps every row.
AppResult<std::vector<DataSource>> collect_data_sources(sqlite3_stmt* query);

// The source a broker layout imports into: of the rows with the type (LIMIT 1), the last collected;
// nullopt when there is none.
AppResult<std::optional<DataSource>> find_data_source_of_type(sqlite3* db, DataSourceType type);

// The custom_csv source whose source_name is exactly `source_name` (LIMIT 1); nullopt when none is.
AppResult<std::optional<DataSource>> find_custom_csv_source(sqlite3* db, std::string_view source_name);

// Sets last_synced_at to the database's current time; NotFound "DataSource with id {} not found" when no
// row has the id.
AppResult<void> stamp_data_source_synced(sqlite3* db, std::int64_t source_id);

// Sets is_enabled; NotFound "DataSource with id {} not found" when no row has the id. Setting the value
// the row already has is no error.
AppResult<void> set_data_source_enabled(sqlite3* db, std::int64_t source_id, bool enabled);

// Replaces the source's config_json; NotFound "DataSource with id {} not found" when no row has the id.
AppResult<void> set_data_source_config(sqlite3* db, std::int64_t source_id, std::string_view config_json);

}  // namespace kelvatro
