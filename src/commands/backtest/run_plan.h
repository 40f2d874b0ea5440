// The one path both run commands follow from a request to the engine: the plan (the request's checks,
// the new row stored and set running, its bars loaded and counted, and what storing the outcome needs
// of the request; the benchmark's bars are loaded only then), built once, and the engine call over it.
// run_backtest waits for the run; start_backtest hands the plan to a background worker.
#pragma once

#include <cstdint>

#include "commands/backtest/run_request.h"
#include "commands/backtest/run_storage.h"
#include "commands/command.h"
#include "commands/state.h"
#include "core/cancel_flag.h"
#include "engine/engine_config.h"
#include "engine/engine_error.h"
#include "engine/metrics.h"
#include "engine/request.h"
#include "model/backtest.h"

namespace kelvatro {

// A stored run ready for its engine.
struct RunPlan {
  Backtest backtest;  // the stored row, status running
  EngineConfig config;
  RunRecordInputs record;  // the bars the engine runs on and what storing its outcome needs
};

// How a command words a bar shortage: run_backtest names the date range, start_backtest does not.
enum class ShortageWording { NamesDateRange, BarCountOnly };

// What a refused run leaves behind: run_backtest keeps its row, marked failed, as the outcome of the
// call; start_backtest stores nothing, as the page shows the refusal where the trader pressed Run and a
// row would only add a failed run without results to the history.
enum class RefusedRunRow { KeptFailed, NotStored };

// Checks the request and stores its run. Fails with, in this order: the texts of validate_run_request
// and build_new_backtest unchanged; a failing insert, status change or bar load through
// to_user_message (after the insert the new row is also marked failed, so no row is left running that
// nothing will finish); "Insufficient price data: strategy requires at least {} bars, but only {}
// available", followed by " in the date range" for NamesDateRange, when the composition needs more bars
// than the period has (the row marked failed). With NotStored every refusal after the insert undoes it
// instead: no row is left. The database work runs under one DbState lock. The market code is absent
// when the instrument has none or cannot be read: it only labels the result.
CommandResult<RunPlan> plan_backtest_run(DbState& state, const RunBacktestRequest& request, ShortageWording wording,
                                         RefusedRunRow refused = RefusedRunRow::KeptFailed);

// The engine over the plan's bars, stopping at the next bar once `cancel` is set. Holds no lock, so
// other commands use the database meanwhile and see the run as running. An exception of the engine
// (memory exhausted) leaves; each caller ends its run failed in its own way.
EngineResult<BacktestOutput> run_planned_engine(const RunPlan& plan, const CancelFlag& cancel);

}  // namespace kelvatro
