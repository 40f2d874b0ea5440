// The corporate-action commands: listing an instrument's splits, reverse splits and dividends, adding
// or deleting one (each change and the rebuild of the adjusted series it causes are one transaction),
// and rebuilding an instrument's adjusted series on request. Bodies take typed arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command.h"
#include "commands/state.h"
#include "core/json_reader.h"

namespace kelvatro {

// The argument `request` of add_corporate_action; the decimals travel as texts.
struct AddCorporateActionRequest {
  std::int64_t instrument_id = 0;
  std::string action_type;
  std::string effective_date;
  std::optional<std::string> ratio;
  std::optional<std::string> cash_amount;
};

// From an object (snake_case keys) or an array of the five values; cited as "struct
// AddCorporateActionRequest".
JsonRead<AddCorporateActionRequest> read_add_corporate_action_request(JsonView value);

// The instrument's actions, earliest effective date first ([] when it has none or does not exist).
CommandReply list_corporate_actions(DbState& state, std::int64_t instrument_id);

// Checks the request before the lock ("Unknown action type: {}", "Invalid date: {}", "Invalid ratio: {}",
// "Invalid cash_amount: {}"; a negative split or reverse-split ratio is "Invalid ratio: must be
// positive"), then stores the action (same instrument, date and kind: updated in place), rebuilds the
// series and replies the action list, all in one transaction.
CommandReply add_corporate_action(DbState& state, const AddCorporateActionRequest& request);

// Deletes the action when it belongs to the instrument ("Corporate action with id {} not found"
// otherwise), rebuilds the instrument's series and replies its action list, in one transaction.
CommandReply delete_corporate_action(DbState& state, std::int64_t action_id, std::int64_t instrument_id);

// Rebuilds the instrument's adjusted series; replies the RebuildSummary.
CommandReply rebuild_adjusted_prices(DbState& state, std::int64_t instrument_id);

}  // namespace kelvatro
