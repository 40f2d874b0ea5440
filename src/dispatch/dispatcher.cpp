// The dispatcher's table lookup, its five work queues (the command thread of the reads, the write
// thread, the import thread, the pool of the asynchronous commands, the background runs) and the boundary
// of every call: payload split, body, reply, and the catch that keeps a failing body from ever reaching
// the shell.
#include "dispatch/dispatcher.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <typeinfo>
#include <unordered_map>

#include "commands/argument_readers.h"
#include "commands/command_rows.h"
#include "core/json_writer.h"
#include "error_report/error_report.h"
#include "work_queue/work_queue.h"

namespace kelvatro {

namespace {

constexpr unsigned kMostPoolThreads = 4;
constexpr unsigned kFewestBackgroundThreads = 2;
constexpr unsigned kMostBackgroundThreads = 8;

struct DispatcherRuntime {
  std::shared_ptr<const ManagedState> state;
  std::unordered_map<std::string, CommandRow> rows;
  // Exactly one thread: the synchronous commands, which read.
  std::shared_ptr<WorkQueue> commands = make_work_queue(1);
  // Exactly one thread: the writes, in the order sent. A write waits here for the write lock while an
  // import or a run's storing holds it, and the reads sent meanwhile go by on the command thread.
  std::shared_ptr<WorkQueue> writes = make_work_queue(1);
  // Exactly one thread: the imports, in the order sent, so two files of one instrument are stored in that
  // order. The imports queued here wait off the write lock, so that a write waits for the one storing at
  // most (commands/write_lock.h); a file is read and parsed before its import asks for the lock.
  std::shared_ptr<WorkQueue> imports = make_work_queue(1);
  // The asynchronous commands.
  std::shared_ptr<WorkQueue> pool =
      make_work_queue(std::clamp(std::thread::hardware_concurrency(), 1u, kMostPoolThreads));
  // Background runs. Engines run for seconds, so they get threads of their own rather than the pool's,
  // where they would hold up export writes and further starts. Runs beyond the thread count wait in
  // order; a cancelled waiting run stops at its first bar.
  std::shared_ptr<WorkQueue> background = make_work_queue(
      std::clamp(std::thread::hardware_concurrency(), kFewestBackgroundThreads, kMostBackgroundThreads));

  DispatcherRuntime() = default;
  DispatcherRuntime(const DispatcherRuntime&) = delete;
  DispatcherRuntime& operator=(const DispatcherRuntime&) = delete;
  ~DispatcherRuntime() {
    stop_queue(*commands);
    stop_queue(*writes);
    stop_queue(*imports);
    stop_queue(*pool);
    // Not waited for: a run may still be inside its engine while the program exits, and joining it
    // would hold the exit up for the length of the run. Its row stays running and the next start
    // marks it failed. Released last, since a command finishing above may still have queued a run.
    release_queue(*background);
  }
};

// The readable name of an exception's type ("std::length_error"), for the report.
std::string type_name(const std::type_info& type) {
  int status = 0;
  char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && readable != nullptr ? readable : type.name();
  std::free(readable);
  return name;
}

void report_escaped_failure(const ManagedState& state, std::string_view command, std::string type, const char* what) {
  if (!state.error_report) return;
  ErrorReportInput input;
  input.level = "fatal";
  input.exception_type = std::move(type);
  input.exception_value = what;
  input.extra["command"] = std::string(command);
  capture_error_report(*state.error_report, input);
}

// Keeps DbState::writes_lack_room: set by any command failing for want of disk space, cleared by a
// write (or an import or asynchronous command, each of which writes) that succeeds.
void note_room_for_writes(const ManagedState& state, const CommandRow& row, const CommandReply& outcome) {
  if (!state.db) return;
  if (!outcome) {
    if (outcome.error().text == kDiskFullText) state.db->writes_lack_room = true;
  } else if (row.mode != CommandMode::Synchronous) {
    state.db->writes_lack_room = false;
  }
}

}  // namespace

void run_command(const CommandRow& row, const ManagedState& state, InvokeCall call, WorkQueue* background) {
  InvokeReply reply;
  try {
    CommandPayload payload = unsplit_command_payload(std::move(call.payload));
    CommandCall command{call.command, payload, state, call.app, background};
    CommandReply outcome = row.run(command);
    note_room_for_writes(state, row, outcome);
    reply = outcome ? InvokeReply{true, std::move(*outcome)} : InvokeReply{false, json_string(outcome.error().text)};
  } catch (const std::exception& error) {
    // Guards inside the body (locks, transactions, savepoints) have unwound by now.
    report_escaped_failure(state, call.command, type_name(typeid(error)), error.what());
    reply = InvokeReply{false, json_string("Command " + call.command + " failed unexpectedly")};
  } catch (...) {
    report_escaped_failure(state, call.command, "unknown", "a value that is not an exception");
    reply = InvokeReply{false, json_string("Command " + call.command + " failed unexpectedly")};
  }
  if (call.reply) {
    try {
      call.reply(std::move(reply));
    } catch (...) {
      // The host's channel failed; nothing is left to tell.
    }
  }
  // A write that left the log for later has it copied into the database file now, after its reply. Only
  // on the lanes that write: the read lane never waits for the write connection.
  if (state.db && row.mode != CommandMode::Synchronous) fold_owed_log(*state.db);
  // The heap a large call freed (the request body, the rows, the enlarged page cache) is kept for the
  // next such call; the heap trimmer (start_heap_trimmer) hands it back once the process is quiet.
}

CommandHandler make_command_dispatcher(std::shared_ptr<const ManagedState> state) {
  return make_command_dispatcher(std::move(state), all_command_rows());
}

CommandHandler make_command_dispatcher(std::shared_ptr<const ManagedState> state, std::vector<CommandRow> rows) {
  auto runtime = std::make_shared<DispatcherRuntime>();
  runtime->state = std::move(state);
  for (const CommandRow& row : rows) runtime->rows.emplace(std::string(row.name), row);
  start_queue(*runtime->commands);

  return [runtime](InvokeCall&& call) -> bool {
    auto found = runtime->rows.find(call.command);  // exact, byte for byte
    if (found == runtime->rows.end()) return false;
    const CommandRow& row = found->second;
    DispatcherRuntime* self = runtime.get();
    // The task does not own the runtime: the runtime outlives every task it accepted.
    auto task = [self, &row, call = std::move(call)]() mutable {
      run_command(row, *self->state, std::move(call), self->background.get());
    };
    WorkQueue& lane = row.mode == CommandMode::Asynchronous ? *self->pool
                      : row.mode == CommandMode::Write      ? *self->writes
                      : row.mode == CommandMode::Import     ? *self->imports
                                                            : *self->commands;
    post_task(lane, std::move(task));
    return true;
  };
}

}  // namespace kelvatro
