// The background run from start_backtest to its one event: the registry operations, the event payloads,
// the worker's steps, its hand-over to the background queue and the abnormal end of a worker.
#include "commands/backtest/background_run.h"

#include <exception>
#include <mutex>
#include <utility>
#include <variant>

#include "commands/backtest/run_price_cache.h"
#include "core/json_writer.h"
#include "core/try.h"
#include "model/backtest_json.h"
#include "work_queue/work_queue.h"

namespace kelvatro {

namespace {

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

void announce_run_outcome(const AppHandle& app, std::int64_t backtest_id, const RecordedRun& recorded) {
  // A status write that failed (the row was deleted meanwhile) is what the page hears: the run it
  // shows is gone.
  if (!recorded.status_written) {
    (void)emit_backtest_error(app, backtest_id, display_text(recorded.status_written.error()));
    return;
  }
  const RunOutcome& outcome = recorded.outcome;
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
    if (run.db) (void)mark_backtest_failed(*run.db, run.plan.backtest.id);
  } catch (...) {
  }
  try {
    if (run.registry) unregister_backtest_run(*run.registry, run.plan.backtest.id);
  } catch (...) {
  }
  if (run.announced) return;
  run.announced = true;
  try {
    (void)emit_backtest_error(run.app, run.plan.backtest.id, kInternalRunError);
  } catch (...) {
  }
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

void run_backtest_worker(BackgroundRun& run) {
  const std::int64_t id = run.plan.backtest.id;
  const EngineResult<BacktestOutput> result = run_planned_engine(run.plan, run.flag);
  RecordedRun recorded = [&] {
    LockedDb locked = lock_db(*run.db);
    const RunLogFold log_fold(*run.db, locked.db);
    return record_run_outcome(locked.db, &run_price_cache(*run.db), run.plan.record, result);
  }();
  unregister_backtest_run(*run.registry, id);
  run.announced = true;
  announce_run_outcome(run.app, id, recorded);
  // No dispatcher follows a background run: it copies the log its commit left owed itself.
  fold_owed_log(*run.db);
}

void run_backtest_task(WorkQueue* queue, BackgroundRun run, RunWorker worker) {
  // Shared between the task and the job, so that a job that never got queued still leaves the run to
  // be ended here.
  std::shared_ptr<BackgroundRun> shared;
  try {
    shared = std::make_shared<BackgroundRun>(std::move(run));  // a failed allocation leaves `run` whole
  } catch (...) {
    end_run_abnormally(run);
    return;
  }
  if (!queue) {
    end_run_abnormally(*shared);
    return;
  }
  try {
    post_task(*queue, [shared, worker] {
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
  KELVATRO_TRY(plan, plan_backtest_run(*db, request, ShortageWording::BarCountOnly, RefusedRunRow::NotStored));
  const std::int64_t id = plan->backtest.id;

  BackgroundRun run;
  run.app = app;
  run.db = db;
  run.registry = registry;
  run.plan = std::move(*plan);
  run.flag = make_cancel_flag();

  // Registered last, so that nothing before the launch can fail and leave an entry no worker removes.
  register_backtest_run(*registry, id, run.flag);
  launch(std::move(run));
  std::string reply;
  append_json_i64(reply, id);
  return reply;
}

}  // namespace kelvatro
