// The background run: `start_backtest` follows the run plan like the synchronous run, registers its
// cancel flag and hands it to the dispatcher's background queue, replying the new id at once; the worker
// runs the engine, records the outcome, drops the registry entry and announces the end with exactly one
// of the three run events. `cancel_backtest` sets a registered run's flag and nothing else.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/backtest/run_plan.h"
#include "commands/backtest/run_storage.h"
#include "commands/command.h"
#include "commands/state.h"
#include "core/cancel_flag.h"
#include "core/invoke.h"
#include "engine/request.h"
#include "model/backtest.h"

namespace kelvatro {

inline constexpr std::string_view kBacktestCompleteEvent = "backtest:complete";
inline constexpr std::string_view kBacktestCancelledEvent = "backtest:cancelled";
inline constexpr std::string_view kBacktestErrorEvent = "backtest:error";
// The error event of a run whose worker ended without finishing (an exception).
inline constexpr std::string_view kInternalRunError = "An internal error occurred — please restart the application";

// Everything a background run needs after start_backtest has replied. The database and the registry
// are shared, so the run keeps them alive however long it takes.
struct BackgroundRun {
  AppHandle app;
  std::shared_ptr<DbState> db;
  std::shared_ptr<BacktestRegistry> registry;
  RunPlan plan;
  CancelFlag flag;  // the same flag as the registry entry's
  // Set by the worker just before it emits its event, so that an abnormal end after that point is never
  // announced a second time.
  bool announced = false;
};

// ---- Registry ----------------------------------------------------------------------------------------
// Each takes the registry lock for one map operation.

// Registers `flag` under `backtest_id`, replacing (and releasing) any flag already there.
void register_backtest_run(BacktestRegistry& registry, std::int64_t backtest_id, CancelFlag flag);
// Drops the entry of `backtest_id` if there is one.
void unregister_backtest_run(BacktestRegistry& registry, std::int64_t backtest_id);
// Sets the flag registered under `backtest_id`; an id without an entry (a run that has ended, a
// synchronous run, an id never used) changes nothing. The entry stays: the run's worker removes it.
void cancel_backtest(BacktestRegistry& registry, std::int64_t backtest_id);

// ---- Events ------------------------------------------------------------------------------------------

// The payloads, keys in this order: {backtest_id, detail}, {backtest_id}, {backtest_id, error}.
void write_backtest_complete_payload(std::string& out, std::int64_t backtest_id, const BacktestDetail& detail);
void write_backtest_cancelled_payload(std::string& out, std::int64_t backtest_id);
void write_backtest_error_payload(std::string& out, std::int64_t backtest_id, std::string_view error);

// Emits "backtest:error" with {backtest_id, error}. Fails (with the reason) when the handle has no
// emitter or emitting threw; the callers drop the failure, as nothing is retried.
std::expected<void, std::string> emit_backtest_error(const AppHandle& app, std::int64_t backtest_id,
                                                     std::string_view error);

// ---- The run -----------------------------------------------------------------------------------------

// On a thread of the background queue: run_planned_engine with the run's flag, record_run_outcome under
// the DbState lock, the registry entry removed under the registry lock, then the one event, emitted with
// neither lock held. "backtest:error" carries the AppError's full display text: the failed status
// write's when there was one, else the run's own. A failed emit is dropped. Last, the copy of the log
// into the database file when its commit left one owed (fold_owed_log). Lets an exception of the engine
// (memory exhausted) leave; run_backtest_task turns it into the error event.
void run_backtest_worker(BackgroundRun& run);

// The body that runs on a queue thread; run_backtest_worker in the program.
using RunWorker = void (*)(BackgroundRun& run);

// Queues the run on `queue` (the dispatcher's background queue) and returns at once. When `worker`
// throws, or there is no queue or it cannot take the run, the run ends abnormally: its row is marked
// failed while it is still pending or running (best effort), its entry is removed and, unless the
// worker had already announced the run, "backtest:error" is emitted with kInternalRunError.
void run_backtest_task(WorkQueue* queue, BackgroundRun run, RunWorker worker = run_backtest_worker);

// How start_backtest passes a registered run on; the program uses run_backtest_task.
using RunLauncher = std::function<void(BackgroundRun run)>;

// The start_backtest body after argument decoding: the failures of plan_backtest_run (its shortage text
// without the date range), nothing registered and no row stored. Otherwise registers a new flag, launches the run and
// replies its id as a JSON integer.
CommandReply start_backtest(const AppHandle& app, const std::shared_ptr<DbState>& db,
                            const std::shared_ptr<BacktestRegistry>& registry, const RunBacktestRequest& request,
                            const RunLauncher& launch);

}  // namespace kelvatro
