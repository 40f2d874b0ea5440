// Corporate-action rows.
#include "database/corporate_actions.h"

#include <string>

#include "core/try.h"
#include "database/columns.h"
#include "database/query.h"

namespace kelvatro {

// Maps, lists, upserts and deletes rows of corporate_actions. The listing puts
// kCorporateActionColumns in front of its FROM clause and hands each row to the mapper, whose
// indexes 0 to 7 follow that column order, so the two must change together. The writes bind their
// values as parameters and judge the outcome by the number of rows changed.
AppResult<CorporateAction> map_corporate_action_row(sqlite3_stmt* row) {
  CorporateAction out;
  ColumnReader reader{row};
  reader.read(out.id, read_int64_column, 0);
  reader.read(out.instrument_id, read_int64_column, 1);
  reader.read_enum(out.action_type, parse_action_type, 2);
  reader.read(out.effective_date, read_date_column, 3);
  reader.read(out.ratio, read_optional_decimal_column, 4);
  reader.read(out.cash_amount, read_optional_decimal_column, 5);
  reader.read(out.source_id, read_optional_int64_column, 6);
  reader.read(out.imported_at, read_timestamp_column, 7);
  return reader.finish(std::move(out));
}

AppResult<std::vector<CorporateAction>> select_corporate_actions(sqlite3* db, std::int64_t instrument_id) {
  // Dates are stored as %Y-%m-%d text, so text order is also time order: 2024-02-01 sorts before
  // 2024-10-01. Actions on the same date come in no fixed order.
  const std::string sql =
      std::string(kCorporateActionColumns) + " FROM corporate_actions WHERE instrument_id = ?1 ORDER BY effective_date";
  return query_all(db, sql, {int_param(instrument_id)}, map_corporate_action_row);
}

AppResult<bool> upsert_corporate_action(sqlite3* db, const NewCorporateAction& action) {
  // SQLite accepts this conflict target only if a unique index covers exactly these three columns.
  // The insert does not name imported_at, so a new row takes the column's default, while an update
  // sets the time itself.
  KELVATRO_TRY(
      changed,
      execute_statement(
          db,
          "INSERT INTO corporate_actions (instrument_id, action_type, effective_date, ratio, cash_amount, source_id) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
          "ON CONFLICT(instrument_id, effective_date, action_type) DO UPDATE SET "
          "ratio = excluded.ratio, cash_amount = excluded.cash_amount, source_id = excluded.source_id, "
          "imported_at = datetime('now')",
          {int_param(action.instrument_id), text_param(corporate_action_type_text(action.action_type)),
           date_param(action.effective_date), optional_decimal_param(action.ratio),
           optional_decimal_param(action.cash_amount), optional_int_param(action.source_id)}));
  return *changed != 0;
}

AppResult<void> delete_corporate_action_row(sqlite3* db, std::int64_t action_id, std::int64_t instrument_id) {
  KELVATRO_TRY(changed, execute_statement(db, "DELETE FROM corporate_actions WHERE id = ?1 AND instrument_id = ?2",
                                          {int_param(action_id), int_param(instrument_id)}));
  // An id that exists under another instrument also changes zero rows, so it gives the same error
  // as an unknown id.
  if (*changed == 0) {
    return std::unexpected(AppError::not_found("Corporate action with id " + std::to_string(action_id) + " not found"));
  }
  return {};
}

}  // namespace kelvatro
