// The custom_csv source lookup by name and the config_json update, both over the shared data-source
// columns and row mapper of data_sources.h.
#include "database/custom_csv_sources.h"

#include <string>
#include <vector>

#include "database/data_sources.h"
#include "database/query.h"

namespace kelvatro {

// Finds one custom_csv data source by its name and overwrites the mapping JSON stored with a
// source. The lookup reads through map_data_source_row, so its query has to select
// kDataSourceColumns unchanged. The update goes by id alone and checks neither the type of the
// source nor the form of the JSON.
AppResult<std::optional<DataSource>> find_custom_csv_source(sqlite3* db, std::string_view source_name) {
  const std::string sql =
      std::string(kDataSourceColumns) + " FROM data_sources WHERE source_type = ?1 AND source_name = ?2 LIMIT 1";
  auto sources = query_all(db, sql,
                           {text_param(data_source_type_db_text(DataSourceType::CustomCsv)), text_param(source_name)},
                           map_data_source_row);
  if (!sources) return std::unexpected(std::move(sources.error()));
  // No match is a normal result here, kept apart from a failed query, which returns an error
  // above.
  if (sources->empty()) return std::nullopt;
  return std::move(sources->front());
}

AppResult<void> set_data_source_config(sqlite3* db, std::int64_t source_id, std::string_view config_json) {
  auto changed = execute_statement(db, "UPDATE data_sources SET config_json = ?1 WHERE id = ?2",
                                   {text_param(config_json), int_param(source_id)});
  if (!changed) return std::unexpected(std::move(changed.error()));
  // SQLite counts a matched row as changed even when the new JSON equals the old, so zero means
  // the id does not exist.
  if (*changed == 0) {
    return std::unexpected(AppError::not_found("DataSource with id " + std::to_string(source_id) + " not found"));
  }
  return {};
}

}  // namespace kelvatro
