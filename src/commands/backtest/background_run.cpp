// The background run from start_backtest to its one event: the registry operations, the event payloads,
// the worker's steps, the run pool the workers live on and the abnormal end of a worker.
#include "commands/backtest/background_run.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "commands/backtest/run_commands.h"
#include "commands/backtest/run_storage.h"
#include "core/json_writer.h"
#include "database/backtests.h"
#include "engine/signals.h"
#include "model/backtest_json.h"

namespace kelvatro {

namespace {

// ---- The run pool ----------------------------------------------------------------------------------
// Engines run for seconds, so they get threads of their own rather than the dispatcher's asynchronous
// pool, where they would hold up export writes and further starts. Runs beyond the thread count wait
// in order; a cancelled waiting run stops at its first bar.

constexpr unsigned kFewestRunThreads = 2;
constexpr unsigned kMostRunThreads = 8;

struct RunPool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> threads;
};

void serve_run_pool(RunPool& pool) {
  std::unique_lock lock(pool.mutex);
  while (true) {
    pool.wake.wait(lock, [&] { return !pool.jobs.empty(); });
    std::function<void()> job = std::move(pool.jobs.front());
    pool.jobs.pop_front();
    lock.unlock();
    job();  // never throws: every job catches its own failures
    job = nullptr;
    lock.lock();
  }
}

// The one pool of the process. It is never destroyed: its threads may still be inside a run while the
// process exits, and joining them there would hold the exit up for the length of an engine run.
RunPool& run_pool() {
  static RunPool* pool = new RunPool;
  return *pool;
}

// Queues `job`, starting the pool's threads on first use. Throws when no thread can be started or the
// job cannot be queued; a thread count short of the target is kept as it is.
void submit_run_job(std::function<void()> job) {
  RunPool& pool = run_pool();
  {
    std::lock_guard lock(pool.mutex);
    if (pool.threads.empty()) {
      const unsigned target = std::clamp(std::thread::hardware_concurrency(), kFewestRunThreads, kMostRunThreads);
      for (unsigned i = 0; i < target; ++i) {
        try {
          pool.threads.emplace_back(serve_run_pool, std::ref(pool));
        } catch (...) {
          if (pool.threads.empty()) throw;
          break;
        }
      }
    }
    pool.jobs.push_back(std::move(job));
  }
  pool.wake.notify_one();
}

// ---- Events ----------------------------------------------------------------------------------------

std::expected<void, std::string> emit_event(const AppHandle& app, std::string_view event, std::string payload) {
  if (!app.emit) return std::unexpected(std::string("no event emitter"));
  try {
    app.emit(std::string(event), std::move(payload));
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  } catch (...) {
    return std::unexpected(std::string("emitting failed"));
  }
  return {};
}

void announce_run_outcome(const AppHandle& app, std::int64_t backtest_id, const RunOutcome& outcome) {
  if (const auto* completed = std::get_if<RunCompleted>(&outcome)) {
    std::string payload;
    write_backtest_complete_payload(payload, backtest_id, completed->detail);
    (void)emit_event(app, kBacktestCompleteEvent, std::move(payload));
  } else if (std::holds_alternative<RunCancelled>(outcome)) {
    std::string payload;
    write_backtest_cancelled_payload(payload, backtest_id);
    (void)emit_event(app, kBacktestCancelledEvent, std::move(payload));
  } else {
    (void)emit_backtest_error(app, backtest_id, display_text(std::get<RunFailed>(outcome).error));
  }
}

// ---- Abnormal end ----------------------------------------------------------------------------------

// The clean-up of a run whose worker did not finish. Same order as the worker's own steps (database,
// registry, event), one lock at a time. Every step is best effort: there is no one left to tell.
void end_run_abnormally(BackgroundRun& run) noexcept {
  try {
    // The row would otherwise show the run as running for ever; a row the worker already finished is
    // left as it is.
    if (run.db) (void)mark_backtest_failed(*run.db, run.backtest_id);
  } catch (...) {
  }
  try {
    if (run.registry) unregister_backtest_run(*run.registry, run.backtest_id);
  } catch (...) {
  }
  if (run.announced) return;
  run.announced = true;
  try {
    (void)emit_backtest_error(run.app, run.backtest_id, kInternalRunError);
  } catch (...) {
  }
}

RunOutcome status_update_outcome(AppResult<void> updated, RunOutcome on_success) {
  if (!updated) return RunFailed{std::move(updated.error())};
  return on_success;
}

}  // namespace

// ---- Registry ----------------------------------------------------------------------------------------

void register_backtest_run(BacktestRegistry& registry, std::int64_t backtest_id, CancelFlag flag) {
  CancelFlag replaced;  // an earlier run's flag, released after the lock
  {
    std::lock_guard lock(registry.mutex);
    CancelFlag& slot = registry.flags[backtest_id];
    replaced = std::exchange(slot, std::move(flag));
  }
}

void unregister_backtest_run(BacktestRegistry& registry, std::int64_t backtest_id) {
  CancelFlag removed;  // released after the lock, not under it
  {
    std::lock_guard lock(registry.mutex);
    auto found = registry.flags.find(backtest_id);
    if (found == registry.flags.end()) return;
    removed = std::move(found->second);
    registry.flags.erase(found);
  }
}

void cancel_backtest(BacktestRegistry& registry, std::int64_t backtest_id) {
  std::lock_guard lock(registry.mutex);
  auto found = registry.flags.find(backtest_id);
  if (found != registry.flags.end()) request_cancel(found->second);
}

// ---- Events ------------------------------------------------------------------------------------------

void write_backtest_complete_payload(std::string& out, std::int64_t backtest_id, const BacktestDetail& detail) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "backtest_id", backtest_id);
  write_key(object, "detail");
  serialize_backtest_detail(out, detail);
  end_json_object(object);
}

void write_backtest_cancelled_payload(std::string& out, std::int64_t backtest_id) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "backtest_id", backtest_id);
  end_json_object(object);
}

void write_backtest_error_payload(std::string& out, std::int64_t backtest_id, std::string_view error) {
  JsonObjectWriter object = begin_json_object(out);
  write_i64_field(object, "backtest_id", backtest_id);
  write_string_field(object, "error", error);
  end_json_object(object);
}

std::expected<void, std::string> emit_backtest_error(const AppHandle& app, std::int64_t backtest_id,
                                                     std::string_view error) {
  std::string payload;
  write_backtest_error_payload(payload, backtest_id, error);
  return emit_event(app, kBacktestErrorEvent, std::move(payload));
}

// ---- The run -----------------------------------------------------------------------------------------

RunOutcome record_run_outcome(sqlite3* db, const BackgroundRun& run, const EngineResult<BacktestOutput>& result) {
  const std::int64_t id = run.backtest_id;
  if (!result && result.error().kind == EngineErrorKind::Cancelled) {
    return status_update_outcome(set_backtest_status(db, id, BacktestStatus::Cancelled), RunCancelled{});
  }
  if (!result) {
    return status_update_outcome(set_backtest_status(db, id, BacktestStatus::Failed),
                                 RunFailed{AppError::conversion(engine_error_text(result.error()))});
  }
  RunRecordInputs inputs;
  inputs.backtest_id = id;
  inputs.bars = run.prices.bars;
  inputs.benchmark_instrument_id = run.benchmark_instrument_id;
  inputs.initial_cash = run.initial_cash;
  inputs.from_date = run.period.from;
  inputs.to_date = run.period.to;
  inputs.market_code = run.market_code;
  inputs.adjustment_method = run.prices.adjustment_method;
  inputs.warmup_warning = run.warmup_warning;
  auto detail = persist_backtest_result(db, *result, inputs);
  if (!detail) return RunFailed{std::move(detail.error())};
  return RunCompleted{std::move(*detail)};
}

void run_backtest_worker(BackgroundRun& run) {
  const EngineResult<BacktestOutput> result = run_backtest_engine(run.prices.bars, run.config, run.flag);
  RunOutcome outcome = [&] {
    LockedDb locked = lock_db(*run.db);
    return record_run_outcome(locked.db, run, result);
  }();
  unregister_backtest_run(*run.registry, run.backtest_id);
  run.announced = true;
  announce_run_outcome(run.app, run.backtest_id, outcome);
}

void run_backtest_task(BackgroundRun run, RunWorker worker) {
  // Shared between the task and the job, so that a job that never got queued still leaves the run to
  // be ended here.
  std::shared_ptr<BackgroundRun> shared;
  try {
    shared = std::make_shared<BackgroundRun>(std::move(run));  // a failed allocation leaves `run` whole
  } catch (...) {
    end_run_abnormally(run);
    return;
  }
  try {
    submit_run_job([shared, worker] {
      try {
        worker(*shared);
      } catch (...) {
        end_run_abnormally(*shared);
      }
    });
  } catch (...) {
    end_run_abnormally(*shared);
  }
}

CommandReply start_backtest(const AppHandle& app, const std::shared_ptr<DbState>& db,
                            const std::shared_ptr<BacktestRegistry>& registry, const RunBacktestRequest& request,
                            const RunLauncher& launch) {
  auto period = validate_run_request(request);
  if (!period) return std::unexpected(failure_text(std::move(period.error())));

  auto prepared = prepare_backtest_run(*db, request, *period);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const std::int64_t id = prepared->backtest.id;
  const auto& strategies = request.strategy_composition.strategies;

  const std::uint64_t need = required_bars(strategies);
  const std::size_t bar_count = prepared->prices.bars.size();
  if (bar_count < need) {
    (void)mark_backtest_failed(*db, id);
    return std::unexpected(failure_text("Insufficient price data: strategy requires at least " + std::to_string(need) +
                                        " bars, but only " + std::to_string(bar_count) + " available"));
  }

  BackgroundRun run;
  run.app = app;
  run.db = db;
  run.registry = registry;
  run.backtest_id = id;
  run.warmup_warning = build_warmup_warning(strategies, bar_count);
  run.prices = std::move(prepared->prices);
  run.config = std::move(prepared->config);
  run.flag = make_cancel_flag();
  run.benchmark_instrument_id = request.benchmark_instrument_id;
  run.initial_cash = request.initial_cash;
  run.period = *period;
  run.market_code = std::move(prepared->market_code);

  // Registered last, so that nothing before the launch can fail and leave an entry no worker removes.
  register_backtest_run(*registry, id, run.flag);
  launch(std::move(run));
  std::string reply;
  append_json_i64(reply, id);
  return reply;
}

}  // namespace kelvatro
