// The kept bars of the last runs: after every kind of change the price tables see, a kept load gives what
// a fresh load of the database gives; a run's own rows keep the entries; a connection the cache did not
// watch, a hook set by someone else, the switch and the limits each drop or skip what is kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backtest_run_fixture.h"
#include "commands/backtest/run_price_cache.h"
#include "database/removals.h"

namespace kelvatro {
namespace {

using testing::add_action;
using testing::add_instrument;
using testing::add_raw_days;
using testing::add_source;
using testing::day;
using testing::set_adjusted_days;

// Every field of every bar, the method and the warning, or the error text.
std::string describe(const AppResult<LoadedPrices>& loaded) {
  if (!loaded) return "error: " + loaded.error().text;
  std::string out = std::string(adjustment_method_text(loaded->adjustment_method));
  if (loaded->price_warning) out += " (" + *loaded->price_warning + ")";
  for (const DailyPrice& bar : loaded->bars) {
    out += "\n" + std::to_string(bar.id) + " " + std::to_string(bar.instrument_id) + " " + format_date(bar.date) + " " +
           to_string(bar.open) + " " + to_string(bar.high) + " " + to_string(bar.low) + " " + to_string(bar.close) +
           " " + std::to_string(bar.volume) + " " + std::to_string(bar.source_id) + " " +
           std::to_string(bar.imported_at.time.time_since_epoch().count());
  }
  return out;
}

class RunPriceCacheTest : public testing::StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    instrument = add_instrument(db, "7203");
    source = add_source(db);
    add_raw_days(db, instrument, source, "2024-01-01", {"10.0", "11.0", "12.0", "13.0", "14.0"});
  }

  AppResult<LoadedPrices> cached(std::string_view from = "2024-01-01", std::string_view to = "2024-01-31") {
    return load_backtest_prices_cached(cache, db, instrument, day(from), day(to));
  }

  RunPriceCache cache;
  std::int64_t instrument = 0;
  std::int64_t source = 0;
};

// Each step changes what a run of the period reads, through the writers the commands use or through
// plain statements; before it the period is loaded through the cache, after it the cache must answer as
// the database does.
TEST_F(RunPriceCacheTest, EveryChangeToWhatARunReadsIsSeen) {
  struct Step {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Step> steps = {
      {"a top-up of later days",
       [&] {
         add_raw_days(db, instrument, source, "2024-01-06", {"15.0", "16.0"});
       }},
      {"a re-import of a day", [&] { add_raw_days(db, instrument, source, "2024-01-03", {"12.5"}); }},
      {"an adjusted series",
       [&] {
         set_adjusted_days(db, instrument, "2024-01-01", {"5", "6", "7", "8", "9", "10", "11"});
       }},
      {"a corporate action", [&] { add_action(db, instrument, CorporateActionType::Split, "2024-01-04"); }},
      {"a file's adjusted closes",
       [&] {
         exec(
             "INSERT INTO file_adjusted_closes (instrument_id, date, adj_close) SELECT instrument_id, date, "
             "adj_close FROM daily_prices_adjusted");
       }},
      {"one file close removed",
       [&] {
         ASSERT_TRUE(delete_file_adjusted_closes_on(db, instrument, std::vector{day("2024-01-02")}).has_value());
       }},
      {"every file close removed", [&] { exec("DELETE FROM file_adjusted_closes"); }},
      {"an adjusted value changed",
       [&] { exec("UPDATE daily_prices_adjusted SET adj_close = '7.25' WHERE date = '2024-01-03'"); }},
      {"every action removed", [&] { exec("DELETE FROM corporate_actions"); }},
      {"the adjusted series removed", [&] { exec("DELETE FROM daily_prices_adjusted"); }},
      // From here on the raw rows are what a run reads.
      {"a raw value changed", [&] { exec("UPDATE daily_prices_raw SET high = '99' WHERE date = '2024-01-02'"); }},
      {"a raw day removed", [&] { exec("DELETE FROM daily_prices_raw WHERE date = '2024-01-05'"); }},
      {"the source and its rows removed", [&] { ASSERT_TRUE(delete_data_source_rows(db, source).has_value()); }},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(cached().has_value()) << step.what;
    ASSERT_EQ(describe(cached()), describe(load_backtest_prices(db, instrument, day("2024-01-01"), day("2024-01-31"))))
        << "kept before " << step.what;
    step.change();
    EXPECT_EQ(describe(cached()), describe(load_backtest_prices(db, instrument, day("2024-01-01"), day("2024-01-31"))))
        << "after " << step.what;
  }
}

TEST_F(RunPriceCacheTest, ARunsOwnRowsKeepTheEntriesAndAnyOtherRowDropsThem) {
  ASSERT_TRUE(cached().has_value());
  ASSERT_EQ(cache.entries.size(), 1u);
  const std::uint64_t changes = cache.changes;
  // A stored run's row, and its status moved on.
  exec(
      "INSERT INTO backtests (name, from_date, to_date, strategy_type, params_json, initial_cash, engine_version) "
      "VALUES ('run', '2024-01-01', '2024-01-31', 'MovingAverageCross', '{}', '1', 'test')");
  exec("UPDATE backtests SET status = 'completed'");
  ASSERT_TRUE(cached().has_value());
  EXPECT_EQ(cache.changes, changes);
  EXPECT_EQ(cache.entries.size(), 1u);

  exec("INSERT INTO user_settings (key, value) VALUES ('language', 'en')");
  EXPECT_GT(cache.changes, changes);
  ASSERT_TRUE(cached().has_value());
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.entries.front().changes, cache.changes);
}

TEST_F(RunPriceCacheTest, AnotherConnectionOrAnotherHookDropsWhatIsKept) {
  ASSERT_TRUE(cached().has_value());
  ASSERT_EQ(cache.entries.size(), 1u);

  // Someone else's hook on the watched connection: changes may have gone uncounted since.
  sqlite3_update_hook(db, nullptr, nullptr);
  exec("UPDATE daily_prices_raw SET close = '42' WHERE date = '2024-01-01'");
  EXPECT_EQ(describe(cached()), describe(load_backtest_prices(db, instrument, day("2024-01-01"), day("2024-01-31"))));

  // The same cache asked over another database file.
  auto other = testing::open_migrated_database(dir.path / "other.db");
  ASSERT_TRUE(other.has_value());
  const std::int64_t other_instrument = add_instrument(other->get(), "7203");
  ASSERT_EQ(other_instrument, instrument);
  auto read = load_backtest_prices_cached(cache, other->get(), instrument, day("2024-01-01"), day("2024-01-31"));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->bars.empty());
  EXPECT_EQ(cache.watched, other->get());
}

TEST_F(RunPriceCacheTest, LimitsAndTheSwitch) {
  // Five periods: the oldest goes, a period asked again moves to the end.
  for (const char* to : {"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04"}) ASSERT_TRUE(cached("2024-01-01", to));
  ASSERT_TRUE(cached("2024-01-01", "2024-01-01"));
  ASSERT_TRUE(cached("2024-01-01", "2024-01-05"));
  ASSERT_EQ(cache.entries.size(), kMostCachedRuns);
  std::vector<std::string> kept;
  for (const RunPriceCache::Entry& entry : cache.entries) kept.push_back(format_date(entry.to));
  EXPECT_EQ(kept, (std::vector<std::string>{"2024-01-03", "2024-01-04", "2024-01-01", "2024-01-05"}));

  // A failing load keeps nothing.
  exec("UPDATE daily_prices_raw SET close = 'x' WHERE date = '2024-01-05'");
  EXPECT_FALSE(cached("2024-01-01", "2024-01-31").has_value());
  EXPECT_TRUE(cache.entries.empty());

  // Off: every load reads the database and nothing is kept.
  exec("UPDATE daily_prices_raw SET close = '14.0' WHERE date = '2024-01-05'");
  cache.enabled = false;
  ASSERT_TRUE(cached().has_value());
  EXPECT_TRUE(cache.entries.empty());
}

}  // namespace
}  // namespace kelvatro
