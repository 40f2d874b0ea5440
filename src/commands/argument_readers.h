// The argument side of every command: the payload splitter, which cuts a call's argument object into its
// top-level entries without decoding their values, and the argument readers, one per argument kind, each
// giving the exact failure text the page sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "core/json_document.h"
#include "core/json_reader.h"
#include "core/try.h"

namespace kelvatro {

// The argument object split into its top-level entries without decoding their values, so that a
// many-megabyte byte list is never built into a document. A key given twice keeps its last value; a
// payload that is not a JSON object has no keys.
//
// The split happens when the first argument is looked up, so a command that reads no argument never
// looks at its body, whatever it holds. A payload belongs to one call on one thread.
struct CommandPayload {
  struct Entry {
    std::string key;        // decoded (escapes resolved)
    std::size_t begin = 0;  // the value's JSON text inside `text`
    std::size_t length = 0;
  };
  std::string text;
  mutable std::vector<Entry> entries;
  mutable bool split = false;  // `entries` is filled
};

// Split now (tests and benchmarks look at the entries).
CommandPayload split_command_payload(std::string text);
// Split on the first lookup: the dispatcher's form.
CommandPayload unsplit_command_payload(std::string text);
// The JSON text of the value under `key` (exact, case-sensitive match), or nullopt when absent.
std::optional<std::string_view> find_payload_value(const CommandPayload& payload, std::string_view key);

// ---- Argument readers ------------------------------------------------------------------------------
// Each returns the value, or the whole failure text "invalid args `{key}` for command `{command}`:
// {reason}". Reasons: "command {} missing required key {}" for an absent key, else the conversion
// reason of the kind ("invalid type: string \"5\", expected i64", ...).

// The "invalid args" text for `key` with `reason`; for readers of kinds not listed here.
CommandFailure invalid_args(const CommandCall& call, std::string_view key, std::string_view reason);

// The states `db` and `registry`; never null on success.
CommandResult<DbState*> arg_db(const CommandCall& call);
CommandResult<BacktestRegistry*> arg_registry(const CommandCall& call);
// The application handle of the calling window; never fails.
inline const AppHandle& arg_app_handle(const CommandCall& call) { return call.app; }

// A signed 64-bit integer ("i64").
CommandResult<std::int64_t> arg_integer(const CommandCall& call, std::string_view key);
// true or false ("a boolean").
CommandResult<bool> arg_flag(const CommandCall& call, std::string_view key);
// true or false; absent or null is false (a confirmation the caller gives only when asked for it).
CommandResult<bool> arg_optional_flag(const CommandCall& call, std::string_view key);
// A JSON string, unchanged ("a string").
CommandResult<std::string> arg_text(const CommandCall& call, std::string_view key);
// A JSON string; absent or null is nullopt.
CommandResult<std::optional<std::string>> arg_optional_text(const CommandCall& call, std::string_view key);
// An array of integers 0..255 ("a sequence", elements "u8"), read in one pass over the text.
CommandResult<std::vector<std::uint8_t>> arg_byte_list(const CommandCall& call, std::string_view key);
// An integer from 0 ("usize"); above 100 gives 100; absent or null gives 5.
CommandResult<std::size_t> arg_row_count(const CommandCall& call, std::string_view key);

// The value under `key` (null included) parsed as one document; a value that is no valid JSON fails
// with the parser's message as the reason. Used by arg_record; exposed for readers that need more than
// a JsonView.
CommandResult<JsonDocument> arg_document(const CommandCall& call, std::string_view key);

// A record read by its own reader, e.g. arg_record(call, "request", deserialize_run_backtest_request).
template <class T>
CommandResult<T> arg_record(const CommandCall& call, std::string_view key, JsonRead<T> (*read)(JsonView)) {
  KELVATRO_TRY(document, arg_document(call, key));
  JsonRead<T> value = read(root_view(*document));
  if (!value) return std::unexpected(invalid_args(call, key, value.error()));
  return std::move(*value);
}

}  // namespace kelvatro
