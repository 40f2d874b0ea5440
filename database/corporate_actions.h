// Row access of the `corporate_actions` table: the write record NewCorporateAction, the row mapper,
// the per-instrument listing, the upsert on (instrument, effective date, action type) and the checked
// delete of one action.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "model/market.h"

namespace kelvatro {

struct NewCorporateAction {
  std::int64_t instrument_id = 0;
  CorporateActionType action_type = CorporateActionType::Split;
  Date effective_date;
  std::optional<Decimal> ratio;
  std::optional<Decimal> cash_amount;
  std::optional<std::int64_t> source_id;  // absent for an action the user entered
};

inline constexpr std::string_view kCorporateActionColumns =
    "SELECT id, instrument_id, action_type, effective_date, ratio, cash_amount, source_id, imported_at";

AppResult<CorporateAction> map_corporate_action_row(sqlite3_stmt* row);

// Every action of the instrument, earliest effective date first.
AppResult<std::vector<CorporateAction>> select_corporate_actions(sqlite3* db, std::int64_t instrument_id);

// Inserts, or replaces ratio, cash amount and source (NULLs included) of the stored action with the same
// instrument, date and type, keeping its id and refreshing imported_at. True when a row changed, which
// both an insert and an update do.
AppResult<bool> upsert_corporate_action(sqlite3* db, const NewCorporateAction& action);

// Deletes the action only when it belongs to the instrument; NotFound "Corporate action with id {} not
// found" when no row has both ids.
AppResult<void> delete_corporate_action_row(sqlite3* db, std::int64_t action_id, std::int64_t instrument_id);

}  // namespace kelvatro
