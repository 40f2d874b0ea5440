// The data-source commands of the data-source list: listing by priority, the number of raw prices a
// source supplied, switching a source on or off (a disabled source refuses imports), and deleting a
// source with its prices and whatever that leaves without prices. Bodies take typed arguments.
#pragma once

#include <cstdint>

#include "commands/command.h"
#include "commands/state.h"

namespace kelvatro {

// Every source, highest priority first.
CommandReply list_data_sources(DbState& state);

// {"source_id","price_count"}; 0 for an id without rows, whether or not the source exists.
CommandReply get_data_source_stats(DbState& state, std::int64_t source_id);

// Sets the flag and replies the stored source; "DataSource with id {} not found" when there is none.
CommandReply toggle_data_source(DbState& state, std::int64_t source_id, bool is_enabled);

// Deletes the source and its raw and index prices, detaches its corporate actions, drops every adjusted
// day left without its raw day, and removes the instruments (with their adjusted rows and actions) left
// without prices that the backtest history does not name; one transaction. Replies null.
CommandReply delete_data_source(DbState& state, std::int64_t source_id);

}  // namespace kelvatro
