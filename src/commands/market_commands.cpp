// Argument reading of the market-data commands; the work is in the bodies' own files.
#include "commands/market_commands.h"

#include "commands/corporate_action_commands.h"
#include "commands/data_source_commands.h"
#include "commands/instrument_commands.h"
#include "commands/price_import.h"

namespace kelvatro {

namespace {

// Each adapter reads the arguments in table order and stops at the first that fails.
CommandReply import_csv_file_command(const CommandCall& call) {
  // The database state comes before the arguments, so when it is unavailable that failure is
  // returned even if the arguments are bad too. The error is moved into the reply unchanged, and
  // `**db` below unwraps twice: first the result, then what it holds.
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto file_bytes = arg_byte_list(call, "fileBytes");
  if (!file_bytes) return std::unexpected(std::move(file_bytes.error()));
  auto code = arg_text(call, "instrumentCode");
  if (!code) return std::unexpected(std::move(code.error()));
  // Two layers: the outer result fails when the argument cannot be read, the inner optional is
  // empty when no name was given. `!name` tests the outer one alone, so an absent name is no
  // failure and reaches the body as nullopt.
  auto name = arg_optional_text(call, "instrumentName");
  if (!name) return std::unexpected(std::move(name.error()));
  auto type = arg_optional_text(call, "instrumentType");
  if (!type) return std::unexpected(std::move(type.error()));
  auto market_name = arg_optional_text(call, "marketName");
  if (!market_name) return std::unexpected(std::move(market_name.error()));
  return import_csv_file(**db, *file_bytes, *code, *name, *type, *market_name);
}

// Checks no more than that the id reads as an integer; an id that matches no instrument still
// reaches the body.
CommandReply rebuild_adjusted_prices_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto instrument_id = arg_integer(call, "instrumentId");
  if (!instrument_id) return std::unexpected(std::move(instrument_id.error()));
  return rebuild_adjusted_prices(**db, *instrument_id);
}

CommandReply list_corporate_actions_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto instrument_id = arg_integer(call, "instrumentId");
  if (!instrument_id) return std::unexpected(std::move(instrument_id.error()));
  return list_corporate_actions(**db, *instrument_id);
}

CommandReply add_corporate_action_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  // The reader function turns the JSON object under "request" into the typed record, so a bad
  // field inside it ends the command here, before the body runs.
  auto request = arg_record(call, "request", read_add_corporate_action_request);
  if (!request) return std::unexpected(std::move(request.error()));
  return add_corporate_action(**db, *request);
}

// Both ids are plain integers, so swapping them in the call would still compile: the body takes
// the action first, then the instrument. With both unreadable, the failure returned is that of
// `actionId`.
CommandReply delete_corporate_action_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto action_id = arg_integer(call, "actionId");
  if (!action_id) return std::unexpected(std::move(action_id.error()));
  auto instrument_id = arg_integer(call, "instrumentId");
  if (!instrument_id) return std::unexpected(std::move(instrument_id.error()));
  return delete_corporate_action(**db, *action_id, *instrument_id);
}

CommandReply list_data_sources_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  return list_data_sources(**db);
}

CommandReply get_data_source_stats_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto source_id = arg_integer(call, "sourceId");
  if (!source_id) return std::unexpected(std::move(source_id.error()));
  return get_data_source_stats(**db, *source_id);
}

// Despite the name nothing is flipped here: the caller sends the state it wants, and `isEnabled`
// false is passed on as false whatever the source's present state.
CommandReply toggle_data_source_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto source_id = arg_integer(call, "sourceId");
  if (!source_id) return std::unexpected(std::move(source_id.error()));
  auto is_enabled = arg_flag(call, "isEnabled");
  if (!is_enabled) return std::unexpected(std::move(is_enabled.error()));
  return toggle_data_source(**db, *source_id, *is_enabled);
}

CommandReply delete_data_source_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto source_id = arg_integer(call, "sourceId");
  if (!source_id) return std::unexpected(std::move(source_id.error()));
  return delete_data_source(**db, *source_id);
}

// The query must be present, while the market and sector filters may be absent and then go on as
// nullopt. The two filters have the same type, so their order in the call has to be kept by hand.
CommandReply search_instruments_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto query = arg_text(call, "query");
  if (!query) return std::unexpected(std::move(query.error()));
  auto market_code = arg_optional_text(call, "marketCode");
  if (!market_code) return std::unexpected(std::move(market_code.error()));
  auto sector_code = arg_optional_text(call, "sectorCode");
  if (!sector_code) return std::unexpected(std::move(sector_code.error()));
  return search_instruments(**db, *query, *market_code, *sector_code);
}

CommandReply get_price_summary_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto instrument_id = arg_integer(call, "instrumentId");
  if (!instrument_id) return std::unexpected(std::move(instrument_id.error()));
  return get_price_summary(**db, *instrument_id);
}

CommandReply update_instrument_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto request = arg_record(call, "request", read_update_instrument_request);
  if (!request) return std::unexpected(std::move(request.error()));
  return update_instrument(**db, *request);
}

// Ties the command name a caller sends to its adapter. The adapters are local to this file, so one
// without a row here cannot be reached from outside. A row that names no mode takes the default of
// CommandRow; the import is the one that asks for Asynchronous.
constexpr CommandRow kMarketRows[] = {
    {"import_csv_file", import_csv_file_command, CommandMode::Asynchronous},
    {"rebuild_adjusted_prices", rebuild_adjusted_prices_command},
    {"list_corporate_actions", list_corporate_actions_command},
    {"add_corporate_action", add_corporate_action_command},
    {"delete_corporate_action", delete_corporate_action_command},
    {"list_data_sources", list_data_sources_command},
    {"get_data_source_stats", get_data_source_stats_command},
    {"toggle_data_source", toggle_data_source_command},
    {"delete_data_source", delete_data_source_command},
    {"search_instruments", search_instruments_command},
    {"get_price_summary", get_price_summary_command},
    {"update_instrument", update_instrument_command},
};

}  // namespace

// The span is a view, not a copy. It stays valid after the return because the table has static
// storage, and it takes its length from the array, so a new row needs no change here.
std::span<const CommandRow> market_command_rows() { return kMarketRows; }

}  // namespace kelvatro
