// The run-control rows: audit_backtest, start_backtest and cancel_backtest, each with its arguments in
// the order it reads them. start_backtest's run outlives the call, so its adapter is written out.
#include "commands/backtest/run_control_rows.h"

#include "commands/backtest/audit.h"
#include "commands/backtest/background_run.h"
#include "commands/command_binding.h"
#include "core/try.h"
#include "engine/request_json.h"

namespace kelvatro {

namespace {

CommandReply start_backtest_command(const CommandCall& call) {
  KELVATRO_TRY(db, arg_db(call));
  KELVATRO_TRY(registry, arg_registry(call));
  KELVATRO_TRY(request, arg_record(call, "request", deserialize_run_backtest_request));
  // The run outlives the call, so it holds the shared states themselves rather than the call's view,
  // and goes to the dispatcher's background queue.
  WorkQueue* background = call.background;
  return start_backtest(arg_app_handle(call), call.state.db, call.state.registry, *request,
                        [background](BackgroundRun run) { run_backtest_task(background, std::move(run)); });
}

CommandReply cancel_backtest_reply(BacktestRegistry& registry, std::int64_t backtest_id) {
  cancel_backtest(registry, backtest_id);
  return null_reply();
}

constexpr CommandRow kRunControlRows[] = {
    {"audit_backtest", with_args<audit_backtest, arg::db, arg::record<deserialize_run_backtest_request>("request")>,
     CommandMode::Synchronous},
    {"start_backtest", start_backtest_command, CommandMode::Asynchronous},
    {"cancel_backtest", with_args<cancel_backtest_reply, arg::registry, arg::integer("backtestId")>,
     CommandMode::Synchronous},
};

}  // namespace

std::span<const CommandRow> backtest_run_control_command_rows() { return kRunControlRows; }

}  // namespace kelvatro
