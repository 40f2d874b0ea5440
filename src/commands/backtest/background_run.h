// The background run: `start_backtest` checks and stores a run like the synchronous one, registers its
// cancel flag and hands it to a thread of the run pool, replying the new id at once; the worker runs the
// engine, records the outcome, drops the registry entry and announces the end with exactly one of the
// three run events. `cancel_backtest` sets a registered run's flag and nothing else.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/backtest/run_prices.h"
#include "commands/backtest/run_request.h"
#include "commands/command_table.h"
#include "core/cancel_flag.h"
#include "core/decimal.h"
#include "core/error.h"
#include "engine/engine_config.h"
#include "engine/engine_error.h"
#include "engine/metrics.h"
#include "engine/request.h"
#include "model/backtest.h"
#include "platform/invoke.h"
#include "state.h"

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
  std::int64_t backtest_id = 0;
  LoadedPrices prices;
  EngineConfig config;
  CancelFlag flag;  // the same flag as the registry entry's
  // What storing a successful run needs besides the engine's output.
  std::optional<std::int64_t> benchmark_instrument_id;
  Decimal initial_cash;
  RunPeriod period;
  std::optional<std::string> market_code;
  std::optional<std::string> warmup_warning;
  // Set by the worker just before it emits its event, so that an abnormal end after that point is never
  // announced a second time.
  bool announced = false;
};

// How a run ended, as the worker records it.
struct RunCompleted {
  BacktestDetail detail;
};
struct RunCancelled {};
struct RunFailed {
  AppError error;
};
using RunOutcome = std::variant<RunCompleted, RunCancelled, RunFailed>;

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

// The outcome of the engine's `result` written to the run's row (caller holds the DbState lock):
// Cancelled sets status cancelled (completed_at stays NULL); another engine error sets failed with
// completed_at and gives Conversion with the engine's text; a success is persist_backtest_result. A
// status update that changes no row, or fails, gives that error instead of the engine's.
RunOutcome record_run_outcome(sqlite3* db, const BackgroundRun& run, const EngineResult<BacktestOutput>& result);

// On a thread of the run pool: the engine with no lock held, the outcome recorded under the DbState
// lock, the registry entry removed under the registry lock, then the one event, emitted with neither
// lock held ("backtest:error" carries the AppError's full display text). A failed emit is dropped. Lets
// an exception of the engine (memory exhausted) leave; run_backtest_task turns it into the error event.
void run_backtest_worker(BackgroundRun& run);

// The body that runs on a pool thread; run_backtest_worker in the program.
using RunWorker = void (*)(BackgroundRun& run);

// Hands the run to a thread of the run pool (its threads are started on first use) and returns at once.
// When `worker` throws, or the pool cannot take the run, the run ends abnormally: its row is marked
// failed while it is still pending or running (best effort), its entry is removed and, unless the
// worker had already announced the run, "backtest:error" is emitted with kInternalRunError.
void run_backtest_task(BackgroundRun run, RunWorker worker = run_backtest_worker);

// How start_backtest passes a registered run on; the program uses run_backtest_task.
using RunLauncher = std::function<void(BackgroundRun run)>;

// The start_backtest body after argument decoding: validate_run_request and build_new_backtest texts
// unchanged, the store-and-load failures through to_user_message, and "Insufficient price data: strategy
// requires at least {} bars, but only {} available" for too few bars (the row marked failed, nothing
// registered). Otherwise registers a new flag, launches the run and replies its id as a JSON integer.
CommandReply start_backtest(const AppHandle& app, const std::shared_ptr<DbState>& db,
                            const std::shared_ptr<BacktestRegistry>& registry, const RunBacktestRequest& request,
                            const RunLauncher& launch);

}  // namespace kelvatro
