// Data-source rows: mapping, reads, lookups and updates.
#include "database/data_sources.h"

#include <string>
#include <vector>

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

namespace {

// Reads and writes the rows of data_sources. Each query starts with kDataSourceColumns and ends in
// map_data_source_row, so lookups, lists and the read-back after an insert all decode a row the
// same way. Single-row lookups by type or name report absence as nullopt, while reads and updates
// by id report it as NotFound. The updates learn of a missing id from the changed-row count,
// without a query beforehand.
std::string data_source_not_found(std::int64_t id) { return "DataSource with id " + std::to_string(id) + " not found"; }

}  // namespace

// The indexes are positions in kDataSourceColumns, so a column added or moved there must be added
// or moved here. The reader keeps the first failure, and finish then returns that error, so a
// half-filled record never leaves this function.
AppResult<DataSource> map_data_source_row(sqlite3_stmt* row) {
  DataSource out;
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read_enum(out.source_type, parse_data_source_type, 1);
  reader.read(out.source_name, read_text_column, 2);
  // config_json and last_synced_at may be NULL and are read as optionals; a NULL in a column read
  // by a strict decoder fails the whole row.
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
  // An explicit priority wins, even 0; the default for the type applies only when the field is
  // absent.
  const std::int32_t priority = source.priority.value_or(default_priority(source.source_type));
  KELVATRO_TRY(
      inserted,
      execute_statement(db,
                        "INSERT INTO data_sources (source_type, source_name, config_json, priority, is_enabled) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)",
                        {text_param(data_source_type_db_text(source.source_type)), text_param(source.source_name),
                         optional_text_param(source.config_json), int_param(priority), flag_param(source.is_enabled)}));
  // The rowid belongs to this connection and changes with its next insert, so it must be read
  // before anything else inserts on db. The read-back also returns what the table stored,
  // including columns the insert did not name.
  return get_data_source(db, sqlite3_last_insert_rowid(db));
}

AppResult<std::vector<DataSource>> list_data_sources_by_priority(sqlite3* db) {
  const std::string sql = std::string(kDataSourceColumns) + " FROM data_sources ORDER BY priority DESC";
  return query_all(db, sql, {}, map_data_source_row);
}

AppResult<std::vector<DataSource>> list_custom_csv_sources(sqlite3* db) {
  // The type is compared in its database text form, the same form the insert writes, so both must
  // go through data_source_type_db_text.
  const std::string sql = std::string(kDataSourceColumns) + " FROM data_sources WHERE source_type = ?1";
  return query_all(db, sql, {text_param(data_source_type_db_text(DataSourceType::CustomCsv))}, map_data_source_row);
}

AppResult<std::vector<DataSource>> collect_data_sources(sqlite3_stmt* query) {
  return collect_rows(query, map_data_source_row);
}

AppResult<std::optional<DataSource>> find_data_source_of_type(sqlite3* db, DataSourceType type) {
  const std::string sql = std::string(kDataSourceColumns) + " FROM data_sources WHERE source_type = ?1 LIMIT 1";
  // The statement object must outlive the collecting below, which steps the raw handle taken from
  // it. Binding comes before the first step, because SQLite rejects binds on a statement that is
  // already running.
  KELVATRO_TRY(statement, prepare(db, sql));
  if (auto bound = bind_params(statement->get(), {text_param(data_source_type_db_text(type))}); !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  KELVATRO_TRY(sources, collect_data_sources(statement->get()));
  if (sources->empty()) return std::nullopt;
  // LIMIT 1 leaves at most one row, so back() is that row. Without an ORDER BY, which one is
  // picked among several of the type is up to SQLite.
  return std::move(sources->back());
}

AppResult<std::optional<DataSource>> find_custom_csv_source(sqlite3* db, std::string_view source_name) {
  const std::string sql =
      std::string(kDataSourceColumns) + " FROM data_sources WHERE source_type = ?1 AND source_name = ?2 LIMIT 1";
  KELVATRO_TRY(
      sources,
      query_all(db, sql, {text_param(data_source_type_db_text(DataSourceType::CustomCsv)), text_param(source_name)},
                map_data_source_row));
  if (sources->empty()) return std::nullopt;
  return std::move(sources->front());
}

AppResult<void> stamp_data_source_synced(sqlite3* db, std::int64_t source_id) {
  // datetime('now') gives UTC as %Y-%m-%d %H:%M:%S, the text form the timestamp decoder expects
  // when the row is read again.
  KELVATRO_TRY(changed, execute_statement(db, "UPDATE data_sources SET last_synced_at = datetime('now') WHERE id = ?1",
                                          {int_param(source_id)}));
  if (*changed == 0) return std::unexpected(AppError::not_found(data_source_not_found(source_id)));
  return {};
}

AppResult<void> set_data_source_enabled(sqlite3* db, std::int64_t source_id, bool enabled) {
  KELVATRO_TRY(changed, execute_statement(db, "UPDATE data_sources SET is_enabled = ?1 WHERE id = ?2",
                                          {flag_param(enabled), int_param(source_id)}));
  // A matched row counts as changed even if the flag already had this value, so zero means only
  // that the id is missing.
  if (*changed == 0) return std::unexpected(AppError::not_found(data_source_not_found(source_id)));
  return {};
}

AppResult<void> set_data_source_config(sqlite3* db, std::int64_t source_id, std::string_view config_json) {
  KELVATRO_TRY(changed, execute_statement(db, "UPDATE data_sources SET config_json = ?1 WHERE id = ?2",
                                          {text_param(config_json), int_param(source_id)}));
  if (*changed == 0) {
    return std::unexpected(AppError::not_found("DataSource with id " + std::to_string(source_id) + " not found"));
  }
  return {};
}

}  // namespace kelvatro
