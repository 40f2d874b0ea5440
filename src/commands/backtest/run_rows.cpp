// The run row: run_backtest's arguments in the order it reads them, bound to its body in run_commands.cpp.
#include "commands/argument_readers.h"
#include "commands/backtest/run_commands.h"
#include "core/try.h"
#include "engine/request_json.h"

namespace kelvatro {

namespace {

CommandReply run_backtest_command(const CommandCall& call) {
  KELVATRO_TRY(db, arg_db(call));
  KELVATRO_TRY(request, arg_record(call, "request", deserialize_run_backtest_request));
  return run_backtest(**db, *request);
}

constexpr CommandRow kBacktestRunRows[] = {
    {"run_backtest", run_backtest_command, CommandMode::Write},
};

}  // namespace

std::span<const CommandRow> backtest_run_command_rows() { return kBacktestRunRows; }

}  // namespace kelvatro
