// Data-source rows.
#include "database/data_sources.h"

#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

AppResult<std::int64_t> read_count(sqlite3_stmt* row) { return read_int64_column(row, 0); }

}  // namespace

AppResult<DataSource> map_data_source_row(sqlite3_stmt* row) {
  DataSource out;
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read_enum(out.source_type, parse_data_source_type, 1);
  reader.read(out.source_name, read_text_column, 2);
  reader.read(out.config_json, read_optional_text_column, 3);
  reader.read(out.priority, read_int32_column, 4);
  reader.read(out.last_synced_at, read_optional_timestamp_column, 5);
  reader.read(out.is_enabled, read_flag_column, 6);
  return reader.finish(std::move(out));
}

AppResult<DataSource> get_data_source(sqlite3* db, std::int64_t id) {
  const std::string sql = std::string(kDataSourceColumns) + " FROM data_sources WHERE id = ?1";
  return query_one(db, sql, {int_param(id)}, map_data_source_row,
                   "DataSource with id " + std::to_string(id) + " not found");
}

AppResult<DataSource> insert_data_source(sqlite3* db, const NewDataSource& source) {
  const std::int32_t priority = source.priority.value_or(default_priority(source.source_type));
  auto inserted = execute_statement(
      db,
      "INSERT INTO data_sources (source_type, source_name, config_json, priority, is_enabled) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      {text_param(data_source_type_db_text(source.source_type)), text_param(source.source_name),
       optional_text_param(source.config_json), int_param(priority), flag_param(source.is_enabled)});
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return get_data_source(db, sqlite3_last_insert_rowid(db));
}

AppResult<std::vector<DataSource>> list_data_sources_by_priority(sqlite3* db) {
  const std::string sql = std::string(kDataSourceColumns) + " FROM data_sources ORDER BY priority DESC";
  return query_all(db, sql, {}, map_data_source_row);
}

AppResult<std::vector<DataSource>> list_custom_csv_sources(sqlite3* db) {
  const std::string sql = std::string(kDataSourceColumns) + " FROM data_sources WHERE source_type = ?1";
  return query_all(db, sql, {text_param(data_source_type_db_text(DataSourceType::CustomCsv))}, map_data_source_row);
}

AppResult<std::vector<DataSource>> collect_data_sources(sqlite3_stmt* query) {
  return collect_rows(query, map_data_source_row);
}

AppResult<std::int64_t> count_source_prices(sqlite3* db, std::int64_t source_id) {
  return query_one(db, "SELECT COUNT(*) FROM daily_prices_raw WHERE source_id = ?1", {int_param(source_id)},
                   read_count, "COUNT gave no row");
}

}  // namespace kelvatro
