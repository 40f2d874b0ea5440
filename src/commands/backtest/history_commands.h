// The backtest history area: the list of stored runs, one run's detail as the result page draws it,
// the edits of its name, tags and memo with their length limits, the favourite mark and the delete.
// Seven synchronous commands over the rows of database/backtests.h and its result and trade tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "commands/state.h"
#include "core/decimal.h"
#include "core/error.h"
#include "core/json_reader.h"
#include "database/sqlite.h"
#include "model/backtest.h"

namespace kelvatro {

// Limits of the editable texts, in Unicode scalar values; a text of exactly the limit is accepted.
inline constexpr std::size_t kBacktestNameLimit = 100;
inline constexpr std::size_t kBacktestTagsLimit = 150;
inline constexpr std::size_t kBacktestMemoLimit = 200;

// The name as it is stored: trimmed of Unicode white space (U+3000 included) at both ends. Fails with
// "Name must not be empty" or "Name exceeds maximum length of 100 characters" (on the trimmed text).
std::expected<std::string, std::string> checked_backtest_name(std::string_view name);
// Tags and memo are stored as received, empty allowed. Fail with "Tags exceed maximum length of 150
// characters" / "Memo exceeds maximum length of 200 characters".
std::expected<void, std::string> check_backtest_tags(std::string_view tags);
std::expected<void, std::string> check_backtest_memo(std::string_view memo);

// The stored curve texts: a JSON array of decimals (decimal strings, plain numbers accepted too) and a
// JSON array of strings. Anything else fails with the parser's or the reader's message.
JsonRead<std::vector<Decimal>> decode_equity_curve(std::string_view json);
JsonRead<std::vector<std::string>> decode_curve_dates(std::string_view json);

// The detail of a stored run, in this order: the row (NotFound "Backtest with id {} not found"); the
// instrument's market code (null on any failure); the status, which must be running or completed
// (NotFound "Backtest '{name}' has status: {status}. No results available."); the result row (NotFound
// "Result for backtest {} not found"); the trades; the two curves (Conversion "Failed to deserialize
// equity curve: {}" / "Failed to deserialize equity dates: {}"). A benchmark list that is NULL or does not
// decode is left absent. Point counts are not compared.
AppResult<BacktestDetail> load_backtest_detail(sqlite3* db, std::int64_t id);

// ---- The commands ----------------------------------------------------------------------------------
// A database failure replies the text of to_user_message.

// Every stored run as serialize_backtest_list writes it.
CommandReply list_backtests(DbState& state);
// load_backtest_detail as serialize_backtest_detail writes it.
CommandReply get_backtest_detail(DbState& state, std::int64_t id);
// The run's rows; null.
CommandReply delete_backtest(DbState& state, std::int64_t id);
// The text is checked before the lock (the check's own text on failure), then stored; null.
CommandReply update_backtest_name(DbState& state, std::int64_t id, std::string_view name);
CommandReply update_backtest_tags(DbState& state, std::int64_t id, std::string_view tags);
CommandReply update_backtest_memo(DbState& state, std::int64_t id, std::string_view memo);
// Inverts the favourite mark in one hold of the lock; the new mark, true or false.
CommandReply toggle_backtest_favorite(DbState& state, std::int64_t id);

}  // namespace kelvatro
