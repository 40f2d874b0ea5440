// Settings rows.
#include "database/settings.h"

#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

AppResult<std::optional<std::string>> get_setting(sqlite3* db, std::string_view key) {
  auto query = prepare(db, "SELECT value FROM user_settings WHERE key = ?1");
  if (!query) return std::unexpected(std::move(query.error()));
  if (auto bound = bind_params(query->get(), {text_param(key)}); !bound) return std::unexpected(std::move(bound.error()));
  return next_mapped_row(query->get(), [](sqlite3_stmt* row) { return read_text_column(row, 0); });
}

AppResult<void> put_setting(sqlite3* db, std::string_view key, std::string_view value) {
  auto written = execute_statement(db,
                                   "INSERT INTO user_settings (key, value, updated_at) VALUES (?1, ?2, datetime('now')) "
                                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                                   {text_param(key), text_param(value)});
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

AppResult<void> delete_setting(sqlite3* db, std::string_view key) {
  auto deleted = execute_statement(db, "DELETE FROM user_settings WHERE key = ?1", {text_param(key)});
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

}  // namespace kelvatro
