// The synchronous run: `run_backtest` follows the run plan (checks, row, bars), runs the engine with no
// lock held and records the outcome, all before it replies the stored run's detail. Also the command
// rows of the backtest runs.
#pragma once

#include <span>

#include "commands/command.h"
#include "commands/state.h"
#include "core/error.h"
#include "engine/request.h"
#include "model/backtest.h"

namespace kelvatro {

// The reply of a stored run: its detail as serialize_backtest_detail writes it, or the AppError through
// to_user_message.
CommandReply reply_backtest_detail(const AppResult<BacktestDetail>& detail);

// The whole run_backtest body after argument decoding. Replies the detail, or the failures of
// plan_backtest_run (its shortage text naming the date range), or any other failure through
// to_user_message. An engine failure, also one that ends abnormally, marks the run failed.
CommandReply run_backtest(DbState& state, const RunBacktestRequest& request);

}  // namespace kelvatro
