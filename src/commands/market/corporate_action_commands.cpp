// Corporate-action command bodies.
#include "commands/market/corporate_action_commands.h"

#include "commands/market/adjusted_price_rebuild.h"
#include "core/date.h"
#include "core/decimal.h"
#include "core/try.h"
#include "database/corporate_actions.h"
#include "model/market_json.h"

namespace kelvatro {

namespace {

CommandReply action_list_reply(sqlite3* db, std::int64_t instrument_id) {
  auto actions = select_corporate_actions(db, instrument_id);
  if (!actions) return std::unexpected(app_failure(std::move(actions.error())));
  std::string reply;
  write_corporate_actions(reply, *actions);
  return reply;
}

// The rebuild and the listing after a change inside the change's transaction: a failure rolls the
// change back with it, so the action list never disagrees with the adjusted series.
CommandReply rebuild_and_list(Transaction& transaction, sqlite3* db, std::int64_t instrument_id) {
  if (auto rebuilt = rebuild_after_stored_change(db, instrument_id); !rebuilt) {
    return std::unexpected(app_failure(std::move(rebuilt.error())));
  }
  CommandReply reply = action_list_reply(db, instrument_id);
  if (!reply) return reply;
  if (auto committed = commit_transaction(transaction); !committed) {
    return std::unexpected(app_failure(std::move(committed.error())));
  }
  return reply;
}

// A present decimal text read as sent; the failure text names the field.
CommandResult<std::optional<Decimal>> read_optional_amount(const std::optional<std::string>& text,
                                                           std::string_view label) {
  if (!text) return std::nullopt;
  auto value = parse_decimal(*text);
  if (!value) {
    return std::unexpected(
        failure_text("Invalid " + std::string(label) + ": " + std::string(decimal_parse_error_text(value.error()))));
  }
  return *value;
}

}  // namespace

JsonRead<AddCorporateActionRequest> read_add_corporate_action_request(JsonView value) {
  AddCorporateActionRequest request;
  JsonRead<void> read = read_record(value, "AddCorporateActionRequest",
                                    {
                                        required_field<read_i64>("instrument_id", request.instrument_id),
                                        required_field<read_string>("action_type", request.action_type),
                                        required_field<read_string>("effective_date", request.effective_date),
                                        optional_field<read_string>("ratio", request.ratio),
                                        optional_field<read_string>("cash_amount", request.cash_amount),
                                    });
  if (!read) return std::unexpected(std::move(read.error()));
  return request;
}

CommandReply list_corporate_actions(DbState& state, std::int64_t instrument_id) {
  LockedDb locked = lock_db_for_reading(state);
  return action_list_reply(locked.db, instrument_id);
}

CommandReply add_corporate_action(DbState& state, const AddCorporateActionRequest& request) {
  auto action_type = parse_action_type(request.action_type);
  if (!action_type) return std::unexpected(failure_text(std::move(action_type.error())));
  auto effective_date = parse_iso_date(request.effective_date);
  if (!effective_date) {
    return std::unexpected(failure_text("Invalid date: " + std::string(date_parse_error_text(effective_date.error()))));
  }
  KELVATRO_TRY(ratio, read_optional_amount(request.ratio, "ratio"));
  // Earlier prices are divided by the split's ratio; a negative one would turn them negative. Zero keeps
  // its documented meaning (no split adjustment before it), and so does any cash amount.
  if (*action_type != CorporateActionType::Dividend && *ratio && (*ratio)->is_negative()) {
    return std::unexpected(failure_text("Invalid ratio: must be positive"));
  }
  KELVATRO_TRY(cash_amount, read_optional_amount(request.cash_amount, "cash_amount"));

  LockedDb locked = lock_db(state);
  auto transaction = begin_transaction(locked.db);
  if (!transaction) return std::unexpected(app_failure(std::move(transaction.error())));
  // While the instrument has no action yet, its stored series still tells whether a newer file wrote it
  // (adopt_adjusted_closes_of_newer_file); once the action is stored its steps are all the series shows.
  if (auto adopted = adopt_adjusted_closes_of_newer_file(locked.db, request.instrument_id); !adopted) {
    return std::unexpected(app_failure(std::move(adopted.error())));
  }
  const NewCorporateAction action{request.instrument_id, *action_type, *effective_date, *ratio,
                                  *cash_amount,          std::nullopt};
  if (auto stored = upsert_corporate_action(locked.db, action); !stored) {
    return std::unexpected(app_failure(std::move(stored.error())));
  }
  return rebuild_and_list(*transaction, locked.db, request.instrument_id);
}

CommandReply delete_corporate_action(DbState& state, std::int64_t action_id, std::int64_t instrument_id) {
  LockedDb locked = lock_db(state);
  auto transaction = begin_transaction(locked.db);
  if (!transaction) return std::unexpected(app_failure(std::move(transaction.error())));
  if (auto deleted = delete_corporate_action_row(locked.db, action_id, instrument_id); !deleted) {
    return std::unexpected(app_failure(std::move(deleted.error())));
  }
  return rebuild_and_list(*transaction, locked.db, instrument_id);
}

CommandReply rebuild_adjusted_prices(DbState& state, std::int64_t instrument_id) {
  AppResult<RebuildSummary> summary = [&] {
    LockedDb locked = lock_db(state);
    return rebuild_instrument_adjusted_prices(locked.db, instrument_id);
  }();
  if (!summary) return std::unexpected(app_failure(std::move(summary.error())));
  std::string reply;
  write_rebuild_summary(reply, *summary);
  return reply;
}

}  // namespace kelvatro
