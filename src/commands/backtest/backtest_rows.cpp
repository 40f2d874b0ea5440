// The backtest rows: the history, the run and the run control, each command's arguments in the order
// it reads them, bound to its body in history_commands.cpp, history_page.cpp, run_commands.cpp, audit.cpp
// or background_run.cpp. start_backtest's run outlives the call, so its adapter is written out.
#include "commands/backtest/audit.h"
#include "commands/backtest/background_run.h"
#include "commands/backtest/history_commands.h"
#include "commands/backtest/history_page.h"
#include "commands/backtest/run_commands.h"
#include "commands/command_binding.h"
#include "commands/command_rows.h"
#include "core/try.h"
#include "engine/request_json.h"

namespace kelvatro {

namespace {

constexpr CommandRow kHistoryRows[] = {
    {"list_backtests", with_args<list_backtests, arg::db>},
    {"list_backtest_page", with_args<list_backtest_page, arg::db, arg::record<read_backtest_page_query>("query")>},
    {"get_backtest_detail", with_args<get_backtest_detail, arg::db, arg::integer("backtestId")>},
    {"delete_backtest", with_args<delete_backtest, arg::db, arg::integer("backtestId")>, CommandMode::Write},
    {"update_backtest_name", with_args<update_backtest_name, arg::db, arg::integer("backtestId"), arg::text("name")>,
     CommandMode::Write},
    {"update_backtest_tags", with_args<update_backtest_tags, arg::db, arg::integer("backtestId"), arg::text("tags")>,
     CommandMode::Write},
    {"update_backtest_memo", with_args<update_backtest_memo, arg::db, arg::integer("backtestId"), arg::text("memo")>,
     CommandMode::Write},
    {"toggle_backtest_favorite", with_args<toggle_backtest_favorite, arg::db, arg::integer("backtestId")>,
     CommandMode::Write},
};

constexpr CommandRow kBacktestRunRows[] = {
    {"run_backtest", with_args<run_backtest, arg::db, arg::record<deserialize_run_backtest_request>("request")>,
     CommandMode::Write},
};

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

std::span<const CommandRow> backtest_history_command_rows() { return kHistoryRows; }
std::span<const CommandRow> backtest_run_command_rows() { return kBacktestRunRows; }
std::span<const CommandRow> backtest_run_control_command_rows() { return kRunControlRows; }

}  // namespace kelvatro
