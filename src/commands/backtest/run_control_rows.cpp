// Argument reading of audit_backtest, start_backtest and cancel_backtest, each in its table order and
// stopping at the first argument that fails.
#include "commands/backtest/run_control_rows.h"

#include "commands/backtest/audit.h"
#include "commands/backtest/background_run.h"
#include "engine/request_json.h"

namespace kelvatro {

namespace {

CommandReply audit_backtest_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto request = arg_record(call, "request", deserialize_run_backtest_request);
  if (!request) return std::unexpected(std::move(request.error()));
  return audit_backtest(**db, *request);
}

CommandReply start_backtest_command(const CommandCall& call) {
  auto db = arg_db(call);
  if (!db) return std::unexpected(std::move(db.error()));
  auto registry = arg_registry(call);
  if (!registry) return std::unexpected(std::move(registry.error()));
  auto request = arg_record(call, "request", deserialize_run_backtest_request);
  if (!request) return std::unexpected(std::move(request.error()));
  // The run outlives the call, so it holds the shared states themselves rather than the call's view,
  // and goes to the dispatcher's background queue.
  WorkQueue* background = call.background;
  return start_backtest(arg_app_handle(call), call.state.db, call.state.registry, *request,
                        [background](BackgroundRun run) { run_backtest_task(background, std::move(run)); });
}

CommandReply cancel_backtest_command(const CommandCall& call) {
  auto registry = arg_registry(call);
  if (!registry) return std::unexpected(std::move(registry.error()));
  auto backtest_id = arg_integer(call, "backtestId");
  if (!backtest_id) return std::unexpected(std::move(backtest_id.error()));
  cancel_backtest(**registry, *backtest_id);
  return null_reply();
}

constexpr CommandRow kRunControlRows[] = {
    {"audit_backtest", audit_backtest_command, CommandMode::Synchronous},
    {"start_backtest", start_backtest_command, CommandMode::Asynchronous},
    {"cancel_backtest", cancel_backtest_command, CommandMode::Synchronous},
};

}  // namespace

std::span<const CommandRow> backtest_run_control_command_rows() { return kRunControlRows; }

}  // namespace kelvatro
