// Settings rows.
#include "database/settings.h"

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

AppResult<std::optional<std::string>> get_setting(sqlite3* db, std::string_view key) {
  KELVATRO_TRY(query, prepare(db, "SELECT value FROM user_settings WHERE key = ?1"));
  KELVATRO_TRY_VOID(bind_params(query->get(), {text_param(key)}));
  // The statement is finalized when `query` goes out of scope, so the value leaves as an owned
  // string, not a view into the row.
  return next_mapped_row(query->get(), [](sqlite3_stmt* row) { return read_text_column(row, 0); });
}

AppResult<void> put_setting(sqlite3* db, std::string_view key, std::string_view value) {
  // ON CONFLICT needs a unique index on key; `excluded` is the row the insert would have added, so
  // an existing key takes this call's value and time.
  auto written =
      execute_statement(db,
                        "INSERT INTO user_settings (key, value, updated_at) VALUES (?1, ?2, datetime('now')) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
                        {text_param(key), text_param(value)});
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

AppResult<void> delete_setting(sqlite3* db, std::string_view key) {
  // The count is not examined: 0 deleted rows is success here, whereas delete_backtest_rows turns
  // it into NotFound.
  KELVATRO_TRY(deleted, execute_statement(db, "DELETE FROM user_settings WHERE key = ?1", {text_param(key)}));
  return {};
}

}  // namespace kelvatro
