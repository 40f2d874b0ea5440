// The shape every command of the table shares: the row an area lists its commands with, the call a body
// receives, the failure a body returns and its reply. An area's bodies include only this header; its rows
// file adds the argument readers (argument_readers.h) through the row binding (command_binding.h), and the
// dispatcher joins the areas' rows.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "commands/state.h"
#include "core/error.h"
#include "core/invoke.h"

namespace kelvatro {

struct CommandPayload;  // commands/argument_readers.h
struct ErrorReporter;   // error_report/error_report.h
struct WorkQueue;       // work_queue/work_queue.h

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

// One call as a body sees it. Valid for the duration of the body only.
struct CommandCall {
  std::string_view command;
  const CommandPayload& payload;
  const ManagedState& state;
  const AppHandle& app;
  // The dispatcher's queue for work that outlives the call (a background run); null outside it.
  WorkQueue* background = nullptr;
};

// Reads, writes and imports have threads of their own: a write waits for the write lock as long as the
// import holding it does (never for the imports queued behind that one, which wait on the import thread),
// and the reads sent meanwhile answer from the reader connection instead of queueing behind either.
enum class CommandMode {
  Synchronous,   // one at a time, in arrival order, on the dispatcher's command thread: reads, and
                 // commands that touch no database
  Write,         // one at a time, in arrival order, on the dispatcher's write thread; takes the write
                 // lock with lock_db
  Import,        // one at a time, in arrival order, on the dispatcher's import thread; takes the write
                 // lock with lock_db_for_import, after the small writes waiting for it
  Asynchronous,  // a task of the worker pool; may overlap everything else
};

// A body reads its arguments in table order with the readers of argument_readers.h, returning the
// first failure as it is, then does its work. It must not throw; the dispatcher still catches
// anything that escapes.
using CommandBody = CommandReply (*)(const CommandCall& call);

// One entry of the command table: `{"get_settings", get_settings_command}`. Each area lists its rows
// in its own rows file, `std::span<const CommandRow> settings_command_rows()`, and command_rows.cpp
// joins the areas' lists (one line per list) into the table the dispatcher serves.
struct CommandRow {
  std::string_view name;
  CommandBody run = nullptr;
  CommandMode mode = CommandMode::Synchronous;
};

// ---- Replies -----------------------------------------------------------------------------------------
inline std::string null_reply() { return "null"; }
inline std::string flag_reply(bool value) { return value ? "true" : "false"; }

}  // namespace kelvatro
