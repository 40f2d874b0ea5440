// The background run on an encrypted test database and the real engine: start_backtest's reply and its
// one event, cancellation (in the bar loop, of unknown and finished ids, never waiting for the database),
// two runs at once, a run's rows stored between two imports, the error event's full texts (engine
// failure, a row deleted meanwhile) and a worker that throws. Events are recorded together with whether
// either shared lock was held at that moment.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "backtest_run_fixture.h"
#include "commands/backtest/background_run.h"
#include "dispatch_fixture.h"
#include "engine/request_json.h"
#include "work_queue/work_queue.h"

namespace kelvatro {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::add_instrument;
using testing::add_raw_days;
using testing::add_source;
using testing::exec_sql;
using testing::Outcome;
using testing::run_request;
using testing::wave_closes;

struct RecordedEvent {
  std::string name;
  json payload;
  bool locks_free = false;  // neither DbState nor BacktestRegistry was held while it was emitted
};

struct EventLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<RecordedEvent> events;
};

// Copied into every run; it watches the states without keeping them alive.
AppHandle recording_app(std::shared_ptr<EventLog> log, std::weak_ptr<DbState> weak_db,
                        std::weak_ptr<BacktestRegistry> weak_registry) {
  return AppHandle{[log, weak_db, weak_registry](const std::string& name, std::string payload) {
    auto db = weak_db.lock();
    auto registry = weak_registry.lock();
    if (!db || !registry) return;
    bool db_free = db->mutex.try_lock();
    if (db_free) db->mutex.unlock();
    bool registry_free = registry->mutex.try_lock();
    if (registry_free) registry->mutex.unlock();
    std::lock_guard lock(log->mutex);
    log->events.push_back({name, json::parse(payload), db_free && registry_free});
    log->changed.notify_all();
  }};
}

class BackgroundRunTest : public testing::DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    instrument = add_instrument(raw_db(), "7203");
    add_raw_days(raw_db(), instrument, add_source(raw_db()), "2024-01-01", wave_closes(120));
    app = recording_app(log, state->db, state->registry);
  }

  // A run's job lets go of the database only after its event; wait for that, so that no connection
  // outlives the test's folder.
  void TearDown() override {
    for (int i = 0; i < 500 && state->db.use_count() > 1; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(state->db.use_count(), 1);
    stop_queue(*background);
    DispatchTest::TearDown();
  }

  // The events once there are `count` of them (or after a timeout), then a short wait that would catch
  // an extra one.
  std::vector<RecordedEvent> events_after(std::size_t count) {
    std::unique_lock lock(log->mutex);
    log->changed.wait_for(lock, 20s, [&] { return log->events.size() >= count; });
    log->changed.wait_for(lock, 100ms, [&] { return log->events.size() > count; });
    return log->events;
  }

  Outcome start(const json& request) { return call("start_backtest", json{{"request", request}}.dump(), app); }

  // The id of a run expected to start.
  std::int64_t started(const json& request) {
    Outcome outcome = start(request);
    EXPECT_TRUE(outcome.reply.ok) << outcome.reply.json;
    return outcome.reply.ok ? json::parse(outcome.reply.json).get<std::int64_t>() : -1;
  }

  // start_backtest with a launcher that keeps the registered run instead of starting it, so that a case
  // can act (cancel, delete the row) at a known point before its engine runs.
  std::optional<BackgroundRun> held(const json& request) {
    auto decoded = deserialize_run_backtest_request(root_view(*parse_json_bytes(request.dump())));
    EXPECT_TRUE(decoded.has_value());
    std::optional<BackgroundRun> kept;
    CommandReply reply =
        start_backtest(app, state->db, state->registry, *decoded, [&](BackgroundRun run) { kept = std::move(run); });
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error().text);
    return kept;
  }

  // Under the DbState lock: a run's worker may be using the connection at the same time.
  std::string query(const std::string& sql) {
    LockedDb locked = lock_db(*state->db);
    return testing::query_text(locked.db, sql);
  }
  std::string row_state(std::int64_t id) {
    return query(
        "SELECT status || ' ' || (completed_at IS NOT NULL) || ' ' || "
        "(SELECT count(*) FROM backtest_results WHERE backtest_id = " +
        std::to_string(id) + ") FROM backtests WHERE id = " + std::to_string(id));
  }
  std::size_t registered() {
    std::lock_guard lock(state->registry->mutex);
    return state->registry->flags.size();
  }

  std::int64_t instrument = 0;
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  AppHandle app;
  // The queue of the runs a case launches itself, as the dispatcher's background queue takes them.
  std::shared_ptr<WorkQueue> background = make_work_queue(2);
};

json short_above_long(std::int64_t instrument) {
  json request = run_request(instrument);
  request["strategy_composition"]["strategies"][0]["short_period"] = 25;
  request["strategy_composition"]["strategies"][0]["long_period"] = 5;
  return request;
}

// ---- start and the one event ------------------------------------------------------------------------

TEST_F(BackgroundRunTest, ARunRepliesItsIdAndEndsWithOneCompleteEventCarryingTheDetail) {
  const std::int64_t id = started(run_request(instrument));
  auto events = events_after(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "backtest:complete");
  EXPECT_TRUE(events[0].locks_free);
  const json& payload = events[0].payload;
  EXPECT_EQ(payload.begin().key(), "backtest_id");  // keys in their order
  EXPECT_EQ(payload["backtest_id"], id);
  EXPECT_EQ(payload["detail"]["backtest"]["id"], id);
  EXPECT_EQ(payload["detail"]["backtest"]["status"], "Completed");
  EXPECT_EQ(payload["detail"]["equity_curve"].size(), 120u);
  EXPECT_EQ(payload["detail"]["market_code"], "JP");
  EXPECT_EQ(row_state(id), "completed 1 1");
  EXPECT_EQ(registered(), 0u);
}

// The values a run's detail may differ in between two runs of one request: its ids and its times.
json without_ids_and_times(json value) {
  if (value.is_object()) {
    for (const char* key : {"id", "backtest_id", "created_at", "completed_at"}) value.erase(key);
    for (auto& [key, member] : value.items()) member = without_ids_and_times(member);
  } else if (value.is_array()) {
    for (json& element : value) element = without_ids_and_times(element);
  }
  return value;
}

TEST_F(BackgroundRunTest, TheBackgroundRunStoresAndAnnouncesWhatTheSynchronousRunStoresAndReplies) {
  // A benchmark and a warm-up advice, so that every optional part of the detail is there.
  json request = run_request(instrument);
  request["to_date"] = "2024-01-30";  // 30 bars, fewer than the 42 the RSI settles on
  request["benchmark_instrument_id"] = instrument;
  request["strategy_composition"]["strategies"] =
      json::array({{{"type", "RsiReversal"}, {"period", 14}, {"oversold", "30"}, {"overbought", "70"}}});
  Outcome synchronous = call("run_backtest", json{{"request", request}}.dump());
  ASSERT_TRUE(synchronous.reply.ok) << synchronous.reply.json;
  const json replied = json::parse(synchronous.reply.json);
  ASSERT_TRUE(replied.contains("warmup_warning"));
  ASSERT_TRUE(replied.contains("benchmark_equity_curve"));

  const std::int64_t id = started(request);
  auto events = events_after(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["detail"]["backtest"]["id"], id);
  EXPECT_EQ(without_ids_and_times(events[0].payload["detail"]), without_ids_and_times(replied));
  // The stored rows of both runs, every value that is not an id or a time.
  auto stored = [&](std::int64_t run) {
    return query(
        "SELECT name || '|' || status || '|' || params_json || '|' || adjustment_method || '|' || "
        "total_return || '|' || trade_count || '|' || equity_curve_json || '|' || "
        "coalesce(benchmark_equity_curve_json, 'NULL') || '|' || coalesce(warmup_warning, 'NULL') || '|' || "
        "(SELECT coalesce(group_concat(entry_date || ' ' || coalesce(exit_date, '-') || ' ' || quantity || ' ' "
        "|| coalesce(net_profit, '-')), '') FROM backtest_trades t WHERE t.backtest_id = backtests.id) "
        "FROM backtests JOIN backtest_results r ON r.backtest_id = backtests.id WHERE backtests.id = " +
        std::to_string(run));
  };
  EXPECT_EQ(stored(id), stored(replied["backtest"]["id"].get<std::int64_t>()));
  EXPECT_NE(stored(id), "<no row>");
}

TEST_F(BackgroundRunTest, TwoRunsStartedBackToBackEachGetTheirOwnEvent) {
  const std::int64_t first = started(run_request(instrument));
  const std::int64_t second = started(run_request(instrument));
  auto events = events_after(2);
  ASSERT_EQ(events.size(), 2u);
  std::set<std::int64_t> announced;
  for (const RecordedEvent& event : events) {
    EXPECT_EQ(event.name, "backtest:complete");
    EXPECT_EQ(event.payload["backtest_id"], event.payload["detail"]["backtest"]["id"]);
    announced.insert(event.payload["backtest_id"].get<std::int64_t>());
  }
  EXPECT_EQ(announced, (std::set<std::int64_t>{first, second}));
  EXPECT_EQ(registered(), 0u);
}

TEST_F(BackgroundRunTest, RefusedStartsReplyTheirTextAndRegisterAndStoreNothing) {
  json bad_date = run_request(instrument);
  bad_date["from_date"] = "2024-02-30";
  json same_day = run_request(instrument);
  same_day["to_date"] = "2024-01-01";
  json four = run_request(instrument);
  for (int i = 0; i < 3; ++i) four["strategy_composition"]["strategies"].push_back({{"type", "BuyAndHold"}});
  json unnamed = run_request(instrument);
  unnamed["name"] = " \u3000 ";
  json few_bars = run_request(instrument);
  few_bars["to_date"] = "2024-01-10";  // 10 bars for a cross that needs 26

  struct Case {
    json request;
    std::string text;
    std::string rows;  // the stored rows afterwards: status and whether completed_at is set
  };
  const Case cases[] = {
      {bad_date, "Invalid date '2024-02-30': no possible date and time matching input", "NULL"},
      {same_day, "from_date (2024-01-01) must be before to_date (2024-01-01)", "NULL"},
      {four, "Strategy composition requires 1-3 strategies, got 4", "NULL"},
      {unnamed, "Name must not be empty", "NULL"},
      // Refused after its row was written: the row goes again, so the history holds no failed run.
      {few_bars, "Insufficient price data: strategy requires at least 26 bars, but only 10 available", "NULL"},
  };
  for (const Case& c : cases) {
    exec_sql(raw_db(), "DELETE FROM backtests");
    Outcome outcome = start(c.request);
    EXPECT_FALSE(outcome.reply.ok) << c.text;
    EXPECT_EQ(outcome.reply.json, testing::json_string(c.text));
    EXPECT_EQ(query("SELECT group_concat(status || ' ' || (completed_at IS NOT NULL)) FROM backtests"), c.rows)
        << c.text;
    EXPECT_EQ(registered(), 0u) << c.text;
  }
  EXPECT_TRUE(events_after(0).empty());
}

// ---- cancellation -----------------------------------------------------------------------------------

TEST_F(BackgroundRunTest, ACancelBeforeTheNextBarEndsTheRunCancelledWithoutResults) {
  auto run = held(run_request(instrument));
  ASSERT_TRUE(run.has_value());
  const std::int64_t id = run->plan.backtest.id;
  EXPECT_EQ(registered(), 1u);
  EXPECT_EQ(reply("cancel_backtest", json{{"backtestId", id}}.dump()), "null");
  EXPECT_TRUE(cancel_requested(run->flag));
  EXPECT_EQ(registered(), 1u);  // the entry is the worker's to remove

  run_backtest_task(background.get(), std::move(*run));
  auto events = events_after(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "backtest:cancelled");
  EXPECT_EQ(events[0].payload, json({{"backtest_id", id}}));
  EXPECT_TRUE(events[0].locks_free);
  EXPECT_EQ(row_state(id), "cancelled 0 0");
  EXPECT_EQ(registered(), 0u);
}

TEST_F(BackgroundRunTest, CancellingAnUnknownOrFinishedIdRepliesNullAndChangesNothing) {
  EXPECT_EQ(reply("cancel_backtest", R"({"backtestId":999})"), "null");
  const std::int64_t id = started(run_request(instrument));
  ASSERT_EQ(events_after(1).size(), 1u);
  EXPECT_EQ(reply("cancel_backtest", json{{"backtestId", id}}.dump()), "null");
  EXPECT_EQ(row_state(id), "completed 1 1");
  EXPECT_EQ(registered(), 0u);
  EXPECT_EQ(events_after(1).size(), 1u);
}

TEST_F(BackgroundRunTest, CancelTakesOnlyTheRegistryLock) {
  auto run = held(run_request(instrument));
  ASSERT_TRUE(run.has_value());
  {
    // A long database operation elsewhere does not hold the cancellation up.
    LockedDb busy = lock_db(*state->db);
    EXPECT_EQ(reply("cancel_backtest", json{{"backtestId", run->plan.backtest.id}}.dump()), "null");
  }
  EXPECT_TRUE(cancel_requested(run->flag));
  run_backtest_task(background.get(), std::move(*run));
  EXPECT_EQ(events_after(1).at(0).name, "backtest:cancelled");
}

// ---- the write lock ----------------------------------------------------------------------------------

TEST_F(BackgroundRunTest, ARunsRowsWaitForTheImportStoringButNotForTheImportQueuedBehindIt) {
  auto run = held(run_request(instrument));
  ASSERT_TRUE(run.has_value());
  const std::int64_t id = run->plan.backtest.id;
  auto waiting = [&](std::uint64_t small_writes, std::uint64_t imports) {
    for (int i = 0; i < 2000; ++i) {
      const WriteLockWaiters now = write_lock_waiters(state->db->mutex);
      if (now.small_writes == small_writes && now.imports == imports) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  };
  // Declared before the import storing, so that a failing case lets that one go before waiting for this.
  std::future<std::string> queued;
  std::optional<LockedDb> storing(lock_db_for_import(*state->db));
  // The import queued behind it notes the run's row as it finds it once it has the lock.
  queued = std::async(std::launch::async, [&] {
    LockedDb locked = lock_db_for_import(*state->db);
    return testing::query_text(locked.db, "SELECT status FROM backtests WHERE id = " + std::to_string(id));
  });
  ASSERT_TRUE(waiting(0, 1));
  run_backtest_task(background.get(), std::move(*run));
  ASSERT_TRUE(waiting(1, 1));  // the engine has run; its rows wait for the lock

  storing.reset();
  ASSERT_EQ(queued.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(queued.get(), "completed");
  EXPECT_EQ(events_after(1).at(0).name, "backtest:complete");
}

// ---- the error event --------------------------------------------------------------------------------

TEST_F(BackgroundRunTest, AnEngineFailureIsAnnouncedWithTheErrorsFullText) {
  const std::int64_t id = started(short_above_long(instrument));
  auto events = events_after(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "backtest:error");
  EXPECT_EQ(events[0].payload,
            json({{"backtest_id", id},
                  {"error", "Data conversion error: Invalid parameter: short_period must be < long_period"}}));
  EXPECT_EQ(row_state(id), "failed 1 0");
  EXPECT_EQ(registered(), 0u);
}

TEST_F(BackgroundRunTest, ARunWhoseRowWasDeletedMeanwhileReportsTheMissingRow) {
  struct Case {
    const char* what;
    json request;
    bool cancel;
  };
  const Case cases[] = {
      {"cancelled", run_request(instrument), true},
      {"engine failure", short_above_long(instrument), false},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    auto run = held(c.request);
    ASSERT_TRUE(run.has_value()) << c.what;
    const std::int64_t id = run->plan.backtest.id;
    exec_sql(raw_db(), "DELETE FROM backtests WHERE id = " + std::to_string(id));
    if (c.cancel) cancel_backtest(*state->registry, id);
    run_backtest_task(background.get(), std::move(*run));
    auto events = events_after(++seen);
    ASSERT_EQ(events.size(), seen) << c.what;
    EXPECT_EQ(events.back().name, "backtest:error") << c.what;
    EXPECT_EQ(events.back().payload["error"], "Not found: Backtest with id " + std::to_string(id) + " not found")
        << c.what;
    EXPECT_EQ(registered(), 0u) << c.what;
  }
}

// A background run's commit leaves the copy of the write-ahead log into the database file to follow its
// event, and the worker makes it itself: no dispatcher reply follows a run. (A threshold of a few pages
// makes a 120-day run's log large.)
TEST_F(BackgroundRunTest, ARunsLogIsCopiedIntoTheFileAfterItsEvent) {
  exec_sql(raw_db(), "PRAGMA wal_autocheckpoint=4");
  const std::filesystem::path path = dir.path / "kelvatro.db";
  bool owed_at_event = true;
  std::string file_at_event;
  app = AppHandle{[&](const std::string&, std::string) {
    owed_at_event = state->db->log_fold_owed;
    file_at_event = testing::read_file(path);
  }};
  auto run = held(run_request(instrument));
  ASSERT_TRUE(run.has_value());
  // What the dispatcher does after the start's reply.
  fold_owed_log(*state->db);
  ASSERT_TRUE(fold_log(raw_db()).has_value());
  const std::string file_before = testing::read_file(path);

  run_backtest_worker(*run);
  EXPECT_TRUE(owed_at_event);
  EXPECT_TRUE(file_at_event == file_before) << "the file changed before the event";
  EXPECT_FALSE(state->db->log_fold_owed);
  EXPECT_TRUE(testing::read_file(path) != file_before) << "the log was not copied after the event";
  EXPECT_EQ(row_state(run->plan.backtest.id), "completed 1 1");
}

// ---- a worker that ends abnormally ------------------------------------------------------------------

void throwing_worker(BackgroundRun&) { throw std::runtime_error("worker gave up"); }

void throwing_after_announcing(BackgroundRun& run) {
  run_backtest_worker(run);
  throw std::runtime_error("after the event");
}

TEST_F(BackgroundRunTest, AWorkerThatThrowsIsAnnouncedAsAnInternalErrorAndItsRowFailed) {
  auto run = held(run_request(instrument));
  ASSERT_TRUE(run.has_value());
  const std::int64_t id = run->plan.backtest.id;
  run_backtest_task(background.get(), std::move(*run), throwing_worker);
  auto events = events_after(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "backtest:error");
  EXPECT_EQ(events[0].payload,
            json({{"backtest_id", id}, {"error", "An internal error occurred — please restart the application"}}));
  EXPECT_TRUE(events[0].locks_free);
  EXPECT_EQ(row_state(id), "failed 1 0");
  EXPECT_EQ(registered(), 0u);
}

TEST_F(BackgroundRunTest, ARunWithNoQueueToTakeItEndsAsAnInternalErrorAndItsRowFailed) {
  auto run = held(run_request(instrument));
  ASSERT_TRUE(run.has_value());
  const std::int64_t id = run->plan.backtest.id;
  run_backtest_task(nullptr, std::move(*run));
  auto events = events_after(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload,
            json({{"backtest_id", id}, {"error", "An internal error occurred — please restart the application"}}));
  EXPECT_EQ(row_state(id), "failed 1 0");
  EXPECT_EQ(registered(), 0u);
}

TEST_F(BackgroundRunTest, AWorkerThatThrowsAfterItsEventIsNeverAnnouncedTwice) {
  auto run = held(run_request(instrument));
  ASSERT_TRUE(run.has_value());
  const std::int64_t id = run->plan.backtest.id;
  run_backtest_task(background.get(), std::move(*run), throwing_after_announcing);
  auto events = events_after(1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "backtest:complete");
  EXPECT_EQ(row_state(id), "completed 1 1");  // a finished row is not marked failed
}

TEST_F(BackgroundRunTest, ARunWithoutAnEmitterStillRecordsItsOutcome) {
  app = AppHandle{};
  const std::int64_t id = started(run_request(instrument));
  // Up to 20 s each, as for the events: an instrumented build on a busy machine may take seconds.
  for (int i = 0; i < 2000 && row_state(id) != "completed 1 1"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(row_state(id), "completed 1 1");
  for (int i = 0; i < 2000 && registered() != 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(registered(), 0u);
}

}  // namespace
}  // namespace kelvatro
