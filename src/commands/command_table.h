// The shape every command of the table shares: the row an area lists its commands with, the call a body
// receives, the argument readers (one per argument kind, each giving the exact failure text the page
// sees) and the failure a body returns. Areas include only this header; the dispatcher joins their rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json_document.h"
#include "core/json_reader.h"
#include "core/try.h"
#include "platform/invoke.h"
#include "state.h"

namespace kelvatro {

struct ErrorReporter;  // platform/error_report.h
struct WorkQueue;      // dispatcher_queue.h

// The shared state the setup step places before the first call. The dispatcher reads it only on its
// own threads, after setup has returned; a state still missing fails the argument that names it.
struct ManagedState {
  std::shared_ptr<ErrorReporter> error_report;  // the started reporter; null while reporting is withheld
  std::shared_ptr<DbState> db;
  std::shared_ptr<BacktestRegistry> registry;
};

// A failed call: the finished text the page's call is rejected with (sent as a JSON string).
struct CommandFailure {
  std::string text;
};

// A body's own finished text, passed on unchanged ("Name must not be empty").
inline CommandFailure failure_text(std::string text) { return CommandFailure{std::move(text)}; }
// An AppError as the page sees it: the text of to_user_message.
inline CommandFailure app_failure(AppError error) { return CommandFailure{to_user_message(std::move(error))}; }

template <class T>
using CommandResult = std::expected<T, CommandFailure>;
// A body's outcome: the reply as compact JSON text, or the failure.
using CommandReply = CommandResult<std::string>;

// The argument object split into its top-level entries without decoding their values, so that a
// many-megabyte byte list is never built into a document. A key given twice keeps its last value; a
// payload that is not a JSON object has no keys.
//
// The split happens when the first argument is looked up, so a command that reads no argument never
// looks at its body, whatever it holds. A payload belongs to one call on one thread.
struct CommandPayload {
  struct Entry {
    std::string key;          // decoded (escapes resolved)
    std::size_t begin = 0;    // the value's JSON text inside `text`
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

// One call as a body sees it. Valid for the duration of the body only.
struct CommandCall {
  std::string_view command;
  const CommandPayload& payload;
  const ManagedState& state;
  const AppHandle& app;
  // The dispatcher's queue for work that outlives the call (a background run); null outside it.
  WorkQueue* background = nullptr;
};

// Writes and reads have threads of their own: a write waits for the write lock as long as an import
// holds it, and the reads sent meanwhile answer from the reader connection instead of queueing behind it.
enum class CommandMode {
  Synchronous,   // one at a time, in arrival order, on the dispatcher's command thread: reads, and
                 // commands that touch no database
  Write,         // one at a time, in arrival order, on the dispatcher's write thread
  Asynchronous,  // a task of the worker pool; may overlap everything else
};

// A body reads its arguments in table order with the readers below, returning the first failure as it
// is, then does its work. It must not throw; the dispatcher still catches anything that escapes.
using CommandBody = CommandReply (*)(const CommandCall& call);

// One entry of the command table: `{"get_settings", get_settings_command}`. Each area lists its rows
// from its own file, `std::span<const CommandRow> settings_command_rows()`, and the dispatcher joins
// the areas' lists (dispatcher.cpp, one line per area).
struct CommandRow {
  std::string_view name;
  CommandBody run = nullptr;
  CommandMode mode = CommandMode::Synchronous;
};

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

// ---- Replies -----------------------------------------------------------------------------------------
inline std::string null_reply() { return "null"; }
inline std::string flag_reply(bool value) { return value ? "true" : "false"; }

}  // namespace kelvatro
