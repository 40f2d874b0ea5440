// Row access of the `data_sources` table: the write record NewDataSource, the row mapper shared with the
// import commands' own lookups, and the read, insert, list and count functions.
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
// Raw price rows that name the source (0 for an id without rows).
AppResult<std::int64_t> count_source_prices(sqlite3* db, std::int64_t source_id);

}  // namespace kelvatro
