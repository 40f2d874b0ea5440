// The synchronous run: `run_backtest` checks a definition, stores it as a new run, loads its bars, runs
// the engine with no lock held and stores the outcome, all before it replies the stored run's detail. Also
// the locked preparation both run commands share and the command rows of the backtest runs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "commands/backtest/run_prices.h"
#include "commands/backtest/run_request.h"
#include "commands/command_table.h"
#include "engine/engine_config.h"
#include "engine/request.h"
#include "model/backtest.h"
#include "state.h"

namespace kelvatro {

// A stored run ready for its engine: its row (running), its bars, its instrument's market code and the
// engine configuration.
struct PreparedRun {
  Backtest backtest;
  LoadedPrices prices;
  std::optional<std::string> market_code;  // absent when the instrument has none or cannot be read
  EngineConfig config;
};

// One DbState stretch: build_new_backtest (its text replied unchanged), insert the row, set it running,
// load the bars, read the market code, fill the configuration. A failing insert, status change or load is
// replied through to_user_message; after the insert such a failure also marks the new row failed, so no
// row is left running that nothing will finish.
CommandResult<PreparedRun> prepare_backtest_run(DbState& state, const RunBacktestRequest& request, RunPeriod period);

// The reply of a stored run: its detail as serialize_backtest_detail writes it, or the AppError through
// to_user_message.
CommandReply reply_backtest_detail(const AppResult<BacktestDetail>& detail);

// The whole run_backtest body after argument decoding. Replies the detail, or: the texts of
// validate_run_request and build_new_backtest unchanged; "Insufficient price data: strategy requires at
// least {} bars, but only {} available in the date range" (the row marked failed); any other failure
// through to_user_message. An engine failure, also one that ends abnormally, marks the run failed.
CommandReply run_backtest(DbState& state, const RunBacktestRequest& request);

// The rows of the backtest-run commands: run_backtest (synchronous; arguments `db`, `request`).
std::span<const CommandRow> backtest_run_command_rows();

}  // namespace kelvatro
