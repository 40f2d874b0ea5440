// Row access of stored runs and settings: insert fills the database's defaults, the state changes stamp
// completed_at only when they should, the favourite flag flips, unknown stored texts are database
// errors, and missing rows give their NotFound texts.
#include <gtest/gtest.h>

#include "database/backtest_results.h"
#include "database/backtest_trades.h"
#include "database/backtests.h"
#include "database/instruments.h"
#include "database/settings.h"
#include "tests/support/checked_values.h"
#include "tests/support/migrated_database.h"

namespace kelvatro {
namespace {

using testing::dec;
using testing::error_of;
using testing::outcome;
using testing::StorageTest;

// Checks the row functions for runs, trades, results and settings against a database that the test
// fixture supplies. A test usually stores the sample run through insert_backtest, changes it
// through the functions or through raw SQL, then compares both what the functions read back and
// what the columns hold. Raw SQL also prepares states such as old timestamps and unknown texts.
// The sample leaves its optional percentages and order type unset, so a test that needs them fills
// them in on its own copy.
NewBacktest sample_run() {
  NewBacktest b;
  b.name = "SMA 5/25";
  b.instrument_id = 1;
  b.from_date = Date::from_ymd(2020, 1, 6);
  b.to_date = Date::from_ymd(2023, 12, 29);
  b.strategy_type = StrategyType::MovingAverageCross;
  b.params_json = R"({"strategies":[{"type":"MovingAverageCross"}],"combining_mode":"Unanimous"})";
  b.initial_cash = dec("10000000.00");
  b.commission_json = R"({"rate":"0.001","minimum":"0"})";
  b.slippage_json = R"({"rate":"0.001"})";
  b.engine_version = "1.0.0";
  b.lot_size = 100;
  b.order_validity_days = 3;
  b.tags = "sma,jp";
  b.memo = "first try";
  b.position_sizing_json = R"({"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null})";
  return b;
}

class BacktestRows : public StorageTest {
 protected:
  // A function that returns a value cannot use ASSERT, so a failed insert is reported with EXPECT
  // and gives id 0, and the calling test goes on with that id.
  std::int64_t insert(const NewBacktest& b) {
    auto stored = insert_backtest(db, b);
    EXPECT_TRUE(stored.has_value()) << outcome(stored);
    return stored ? stored->id : 0;
  }
};

TEST_F(BacktestRows, InsertFillsTheDatabaseDefaults) {
  auto stored = insert_backtest(db, sample_run());
  ASSERT_TRUE(stored.has_value()) << outcome(stored);
  EXPECT_EQ(stored->status, BacktestStatus::Pending);
  EXPECT_FALSE(stored->is_favorite);
  EXPECT_EQ(stored->adjustment_method, AdjustmentMethod::None);
  EXPECT_EQ(stored->completed_at, std::nullopt);
  // Both sides come down to whole seconds in the 19 characters of YYYY-MM-DD HH:MM:SS, so the two
  // clock readings must fall in the same second.
  EXPECT_EQ(format_datetime_sql(stored->created_at), query("SELECT datetime('now')").substr(0, 19))
      << "may flake only across a second boundary";
  EXPECT_EQ(stored->take_profit_pct, std::nullopt);
  EXPECT_EQ(stored->stop_loss_pct, std::nullopt);
  EXPECT_EQ(stored->order_type_json, std::nullopt);
  // typeof shows that absent values are stored as SQL NULL and not as empty text. The query has no
  // WHERE, so it must run while the table holds just this one run.
  EXPECT_EQ(query("SELECT typeof(take_profit_pct) || typeof(stop_loss_pct) || typeof(order_type_json) FROM backtests"),
            "nullnullnull");
  EXPECT_EQ(stored->name, "SMA 5/25");
  // Compared as text because the scale must survive storage: 10000000.00 may not come back as
  // 10000000.
  EXPECT_EQ(to_string(stored->initial_cash), "10000000.00");
  EXPECT_EQ(stored->lot_size, 100);
  EXPECT_EQ(stored->order_validity_days, 3);
  EXPECT_EQ(stored->tags, "sma,jp");
  EXPECT_EQ(stored->memo, "first try");
  EXPECT_EQ(stored->strategy_type, StrategyType::MovingAverageCross);
  EXPECT_EQ(format_date(stored->to_date), "2023-12-29");
  EXPECT_FALSE(stored->allow_short);

  // The second run sets the optional fields the first left out, so both the absent and the present
  // form of each are written and read.
  NewBacktest full = sample_run();
  full.strategy_type = StrategyType::Combined;
  full.take_profit_pct = dec("0.10");
  full.stop_loss_pct = dec("0.05");
  full.order_type_json = R"({"type":"Limit","offset_pct":"0.01"})";
  full.allow_short = true;
  auto second = insert_backtest(db, full);
  ASSERT_TRUE(second.has_value()) << outcome(second);
  EXPECT_EQ(to_string(*second->take_profit_pct), "0.10");
  EXPECT_EQ(to_string(*second->stop_loss_pct), "0.05");
  EXPECT_EQ(second->order_type_json, full.order_type_json);
  EXPECT_TRUE(second->allow_short);
  EXPECT_EQ(second->strategy_type, StrategyType::Combined);
  // Reading back the enum would not show which text was stored, so the column itself is checked
  // for the lower-case form.
  EXPECT_EQ(query("SELECT strategy_type FROM backtests WHERE id = " + std::to_string(second->id)), "combined");
}

TEST_F(BacktestRows, StatusChangesStampCompletionOnlyForCompletedAndFailed) {
  struct Case {
    BacktestStatus status;
    const char* stored_status;
    bool stamps;
  };
  // Pending has no case here, being the state a fresh insert already has.
  const Case cases[] = {
      {BacktestStatus::Running, "running", false},
      {BacktestStatus::Completed, "completed", true},
      {BacktestStatus::Failed, "failed", true},
      {BacktestStatus::Cancelled, "cancelled", false},
  };
  for (const Case& c : cases) {
    const std::int64_t id = insert(sample_run());
    const std::string where = " WHERE id = " + std::to_string(id);
    // An old completion time is planted first, so both outcomes can be seen: a stamping change
    // must replace it, and the others must leave it as it is, neither renewed nor cleared.
    exec("UPDATE backtests SET completed_at = '2001-01-01 00:00:00'" + where);
    ASSERT_EQ(outcome(set_backtest_status(db, id, c.status)), "ok");
    EXPECT_EQ(query("SELECT status FROM backtests" + where), c.stored_status);
    auto read = get_backtest(db, id);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->status, c.status);
    const std::string completed = format_datetime_sql(*read->completed_at);
    if (c.stamps) {
      EXPECT_NE(completed, "2001-01-01 00:00:00") << c.stored_status;
    } else {
      EXPECT_EQ(completed, "2001-01-01 00:00:00") << c.stored_status;
    }
  }
}

TEST_F(BacktestRows, InterruptedRunsAreMarkedFailedAndFinishedOnesKept) {
  struct Case {
    const char* stored_status;
    const char* after;
    bool stamped;  // completed_at replaced by the time of the marking
  };
  const Case cases[] = {
      {"pending", "failed", true}, {"running", "failed", true},       {"completed", "completed", false},
      {"failed", "failed", false}, {"cancelled", "cancelled", false},
  };
  std::vector<std::int64_t> ids;
  for (const Case& c : cases) {
    const std::int64_t id = insert(sample_run());
    // The old time is planted in each row, even the pending and running ones that would not
    // normally have one, so that a replaced stamp can be told from a kept one by its text.
    exec("UPDATE backtests SET status = '" + std::string(c.stored_status) +
         "', completed_at = '2001-01-01 00:00:00' WHERE id = " + std::to_string(id));
    ids.push_back(id);
  }
  auto marked = fail_interrupted_backtests(db);
  ASSERT_TRUE(marked.has_value()) << outcome(marked);
  // Of the five rows, just the pending and the running one count as interrupted.
  EXPECT_EQ(*marked, 2);
  // The ids were pushed in the order of the cases, so one index serves both.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::string where = " WHERE id = " + std::to_string(ids[i]);
    EXPECT_EQ(query("SELECT status FROM backtests" + where), cases[i].after) << cases[i].stored_status;
    const std::string completed = query("SELECT completed_at FROM backtests" + where);
    if (cases[i].stamped) {
      EXPECT_NE(completed, "2001-01-01 00:00:00") << cases[i].stored_status;
      // A cleared column would also differ from the old time, so NULL is ruled out separately.
      EXPECT_NE(completed, "NULL") << cases[i].stored_status;
    } else {
      EXPECT_EQ(completed, "2001-01-01 00:00:00") << cases[i].stored_status;
    }
  }
  // A second start finds nothing left to mark.
  EXPECT_EQ(fail_interrupted_backtests(db).value_or(-1), 0);
}

TEST_F(BacktestRows, MissingRunsGiveNotFound) {
  // This test inserts no run, so id 42 is missing for each call. The functions that look up or
  // change a run share this text, while the missing result below has its own.
  const AppError missing = AppError::not_found("Backtest with id 42 not found");
  EXPECT_EQ(error_of(get_backtest(db, 42)), missing);
  EXPECT_EQ(error_of(set_backtest_status(db, 42, BacktestStatus::Completed)), missing);
  EXPECT_EQ(error_of(set_adjustment_method(db, 42, AdjustmentMethod::SplitOnly)), missing);
  EXPECT_EQ(error_of(invert_backtest_favorite(db, 42)), missing);
  EXPECT_EQ(error_of(get_backtest_result(db, 42)), AppError::not_found("Result for backtest 42 not found"));
  // Listing trades does not report a missing run: an unknown id gives a successful, empty list,
  // the same as a run without trades.
  auto no_trades = list_backtest_trades(db, 42);
  ASSERT_TRUE(no_trades.has_value());
  EXPECT_TRUE(no_trades->empty());
}

TEST_F(BacktestRows, FavoriteFlips) {
  const std::int64_t id = insert(sample_run());
  const std::string stored = "SELECT is_favorite FROM backtests WHERE id = " + std::to_string(id);
  // The returned value is the new state of the flag, not the one before the flip.
  EXPECT_EQ(invert_backtest_favorite(db, id), AppResult<bool>(true));
  EXPECT_EQ(query(stored), "1");
  EXPECT_EQ(invert_backtest_favorite(db, id), AppResult<bool>(false));
  EXPECT_EQ(query(stored), "0");
  // Any non-zero number should count as set. From 2 the flip must therefore store 0, which a bare
  // 1 - value would not do, as it gives -1.
  exec("UPDATE backtests SET is_favorite = 2");
  EXPECT_TRUE(get_backtest(db, id)->is_favorite);
  EXPECT_EQ(invert_backtest_favorite(db, id), AppResult<bool>(false));
  EXPECT_EQ(query(stored), "0");
}

TEST_F(BacktestRows, AdjustmentMethodIsStoredAsItsText) {
  const std::int64_t id = insert(sample_run());
  const std::string stored = "SELECT adjustment_method FROM backtests WHERE id = " + std::to_string(id);
  // None comes last because a fresh run already has it; after the other three, setting it is a
  // real change that a call without effect would not pass.
  const std::pair<AdjustmentMethod, const char*> cases[] = {
      {AdjustmentMethod::SplitAndDividend, "split_and_dividend"},
      {AdjustmentMethod::DividendOnly, "dividend_only"},
      {AdjustmentMethod::SplitOnly, "split_only"},
      {AdjustmentMethod::None, "none"},
  };
  for (const auto& [method, text] : cases) {
    ASSERT_EQ(outcome(set_adjustment_method(db, id, method)), "ok");
    EXPECT_EQ(query(stored), text);
    EXPECT_EQ(get_backtest(db, id)->adjustment_method, method) << text;
  }
}

TEST_F(BacktestRows, UnknownStoredTextsFailTheReadAndEveryListThatMeetsThem) {
  // The good run is inserted first and so has the lower id, which lets the list below read one row
  // before it meets the bad one.
  const std::int64_t good = insert(sample_run());
  const std::int64_t bad = insert(sample_run());
  const std::string where = " WHERE id = " + std::to_string(bad);
  struct Case {
    const char* update;
    const char* expected;
  };
  // The index in each message is the column's position in the select list, so reordering the
  // columns changes these texts. Matching is case-sensitive: Completed is refused although
  // completed is valid. 4294967296 is 2^32, whose low 32 bits are zero, so cutting it to 32 bits
  // would pass it off as false. A null expected text means that only the error kind is checked.
  const Case cases[] = {
      {"status = 'Completed'", "Conversion error from type Text at index: 3, Unknown backtest status: Completed"},
      {"status = 'done'", "Conversion error from type Text at index: 3, Unknown backtest status: done"},
      {"strategy_type = 'MovingAverageCross'",
       "Conversion error from type Text at index: 6, Unknown strategy type: MovingAverageCross"},
      {"is_favorite = 4294967296", "Integral value out of range at index: 16, value: 4294967296"},
      {"adjustment_method = 'Split'", "Conversion error from type Text at index: 17, Unknown adjustment method: Split"},
      {"initial_cash = 'ten'", nullptr},
  };
  for (const Case& c : cases) {
    // Puts back every column that a case changes, so that each case meets its own bad value and
    // not one left by the case before.
    exec(
        "UPDATE backtests SET status = 'pending', strategy_type = 'macd', is_favorite = 0, initial_cash = '1', "
        "adjustment_method = 'none'" +
        where);
    exec(std::string("UPDATE backtests SET ") + c.update + where);
    auto read = get_backtest(db, bad);
    ASSERT_FALSE(read.has_value()) << c.update;
    EXPECT_EQ(read.error().kind, AppErrorKind::Database);
    if (c.expected != nullptr) {
      EXPECT_EQ(read.error().text, c.expected);
    }
    // A bad row must not affect reading another run by its id.
    EXPECT_TRUE(get_backtest(db, good).has_value());

    // The column list brings its own SELECT, so only the rest of the statement is added here.
    auto history = prepare(db, std::string(kBacktestColumns) + " FROM backtests ORDER BY id");
    ASSERT_TRUE(history.has_value());
    auto first = next_backtest_row(history->get());
    // There are two layers to check: the outer one says whether the read succeeded, the inner one
    // whether there was a row.
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_EQ((*first)->id, good);
    // The second step reaches the bad run and must give an error, not skip the row or end the list
    // quietly.
    EXPECT_FALSE(next_backtest_row(history->get()).has_value()) << c.update;
  }
}

TEST_F(BacktestRows, ResultRowReadsEveryColumn) {
  const std::int64_t id = insert(sample_run());
  // Every decimal has a different text, so two columns swapped in the reader would show in the
  // joined comparison below. The benchmark columns are NULL to check the optional fields.
  exec(
      "INSERT INTO backtest_results (backtest_id, total_return, cagr, max_drawdown, win_rate, trade_count, "
      "sharpe_ratio, profit_factor, benchmark_return, excess_return, equity_curve_json, equity_curve_dates_json, "
      "avg_profit, avg_loss, benchmark_equity_curve_json, benchmark_equity_dates_json, warmup_warning) VALUES (" +
      std::to_string(id) +
      ", '0.25', '0.0574', '-0.12', '0.50', 8, '1.10', '2.5', NULL, NULL, '[\"1\"]', '[\"2020-01-06\"]', '1200', "
      "'-300.5', NULL, NULL, '注意')");
  auto result = get_backtest_result(db, id);
  ASSERT_TRUE(result.has_value()) << outcome(result);
  EXPECT_EQ(result->backtest_id, id);
  // Joined as text so that scale counts too: a win rate of 0.50 read back as 0.5 would fail.
  EXPECT_EQ(to_string(result->total_return) + " " + to_string(result->cagr) + " " + to_string(result->max_drawdown) +
                " " + to_string(result->win_rate) + " " + to_string(result->sharpe_ratio) + " " +
                to_string(result->profit_factor) + " " + to_string(result->avg_profit) + " " +
                to_string(result->avg_loss),
            "0.25 0.0574 -0.12 0.50 1.10 2.5 1200 -300.5");
  EXPECT_EQ(result->trade_count, 8);
  EXPECT_EQ(result->benchmark_return, std::nullopt);
  EXPECT_EQ(result->excess_return, std::nullopt);
  EXPECT_EQ(result->equity_curve_json, "[\"1\"]");
  EXPECT_EQ(result->equity_curve_dates_json, "[\"2020-01-06\"]");
  EXPECT_EQ(result->benchmark_equity_curve_json, std::nullopt);
  EXPECT_EQ(result->warmup_warning, "注意");
}

TEST_F(BacktestRows, TradesComeInEntryDateOrder) {
  const std::int64_t id = insert(sample_run());
  exec("INSERT INTO instruments (code, name) VALUES ('7203', 'Toyota')");
  const std::string run = std::to_string(id);
  // The trade with the later entry date is inserted first, so returning rows in insertion order
  // would fail. It is also still open, with its exit date, exit price and profit NULL.
  exec(
      "INSERT INTO backtest_trades (backtest_id, instrument_id, entry_date, exit_date, entry_price, exit_price, "
      "quantity, net_profit, direction, legs_json) VALUES "
      "(" +
      run +
      ", 1, '2021-05-10', NULL, '2000.5', NULL, 100, NULL, 'short', NULL),"
      "(" +
      run +
      ", 1, '2020-02-03', '2020-03-02', '1800', '1900.00', 200, '19000.00', 'long', "
      "'[{\"date\":\"2020-02-03\",\"price\":\"1800\",\"quantity\":200}]')");
  auto trades = list_backtest_trades(db, id);
  ASSERT_TRUE(trades.has_value()) << outcome(trades);
  ASSERT_EQ(trades->size(), 2u);
  const BacktestTrade& first = (*trades)[0];
  EXPECT_EQ(format_date(first.entry_date), "2020-02-03");
  EXPECT_EQ(format_date(*first.exit_date), "2020-03-02");
  EXPECT_EQ(to_string(*first.exit_price), "1900.00");
  EXPECT_EQ(to_string(*first.net_profit), "19000.00");
  EXPECT_EQ(first.quantity, 200);
  EXPECT_EQ(first.direction, TradeDirection::Long);
  EXPECT_TRUE(first.legs_json.has_value());
  const BacktestTrade& open = (*trades)[1];
  EXPECT_EQ(open.exit_date, std::nullopt);
  EXPECT_EQ(open.exit_price, std::nullopt);
  EXPECT_EQ(open.net_profit, std::nullopt);
  EXPECT_EQ(open.direction, TradeDirection::Short);
  EXPECT_EQ(open.legs_json, std::nullopt);

  // Another run's trades are in the table by now, so an empty list also shows that the listing
  // filters by run.
  const std::int64_t empty_run = insert(sample_run());
  auto none = list_backtest_trades(db, empty_run);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

// Trades are written several to a statement: at every count around a statement's size, each row holds
// the texts and numbers of its trade (decimals with their scale, long ones too, NULLs where absent) and
// the row ids rise in the order given, even where entry dates repeat or go back.
TEST_F(BacktestRows, TradesAreStoredInTheOrderGivenWithTheirTexts) {
  exec("INSERT INTO instruments (code, name) VALUES ('7203', 'Toyota')");
  // Imitates SQLite's quote() for text. Plain wrapping is enough because none of the values used
  // here contains a single quote, which quote() would double.
  const auto quoted = [](std::string_view text) { return "'" + std::string(text) + "'"; };
  // The counts lie on and beside 8 and 16, where a full statement and a remainder meet, with 1 and
  // 2 as small lists and 100 as a long one.
  const std::size_t counts[] = {1, 2, 7, 8, 9, 16, 17, 100};
  for (const std::size_t count : counts) {
    const std::int64_t id = insert(sample_run());
    std::vector<BacktestTrade> trades;
    std::string expected;
    for (std::size_t i = 0; i < count; ++i) {
      BacktestTrade t;
      t.backtest_id = id;
      t.instrument_id = 1;
      // The dates go back and repeat: trade 5 falls on day 35, trade 6 on day 42 % 40 = 2, and
      // trade 40 on day 0 again like trade 0. Row ids that followed the dates would therefore not
      // match the order given.
      t.entry_date = Date{Date::from_ymd(2020, 1, 6).days + std::chrono::days{(i * 7) % 40}};
      // Every fifth trade stays open: for i = 4, 9, 14 the exit date, exit price and net profit
      // are all left out together.
      if (i % 5 != 4) t.exit_date = Date{t.entry_date.days + std::chrono::days{3}};
      // The long price has 29 significant digits, far more than a double can hold, so any detour
      // through floating point would change its text.
      t.entry_price = i % 3 == 0 ? dec("1834.1234567890123456789012345") : dec("1800.50");
      // Trades 1 and 10 get 1900.1 and 1900.10, equal in value but not in scale, so the stored
      // text must keep the trailing zero.
      if (i % 5 != 4) t.exit_price = dec("1900." + std::to_string(i));
      t.quantity = static_cast<std::int64_t>(100 * (i + 1));
      if (i % 5 != 4) t.net_profit = i % 2 == 0 ? dec("-12.000") : dec("19000.00");
      t.direction = i % 4 == 1 ? TradeDirection::Short : TradeDirection::Long;
      if (i % 6 == 0) t.legs_json = R"([{"date":"2020-01-06","price":"1800","quantity":100}])";
      if (!expected.empty()) expected += ';';
      // Follows the query's output: texts in quotes, numbers bare, NULL as a word. A price stored
      // as a number would lose its quotes and fail the comparison.
      expected += std::to_string(id) + ",1," + quoted(format_date(t.entry_date)) + "," +
                  (t.exit_date ? quoted(format_date(*t.exit_date)) : "NULL") + "," + quoted(to_string(t.entry_price)) +
                  "," + (t.exit_price ? quoted(to_string(*t.exit_price)) : "NULL") + "," + std::to_string(t.quantity) +
                  "," + (t.net_profit ? quoted(to_string(*t.net_profit)) : "NULL") + "," +
                  quoted(trade_direction_text(t.direction)) + "," + (t.legs_json ? quoted(*t.legs_json) : "NULL");
      // The expected text has to be built before this move, as the trade's contents cannot be
      // relied on afterwards.
      trades.push_back(std::move(t));
    }
    auto stored = insert_backtest_trades(db, trades);
    ASSERT_TRUE(stored.has_value()) << outcome(stored);
    // The inner select sorts by id, so the joined text shows the trades in the order of their row
    // ids.
    EXPECT_EQ(query("SELECT group_concat(backtest_id || ',' || instrument_id || ',' || quote(entry_date) || ',' || "
                    "quote(exit_date) || ',' || quote(entry_price) || ',' || quote(exit_price) || ',' || "
                    "quote(quantity) || ',' || quote(net_profit) || ',' || quote(direction) || ',' || "
                    "quote(legs_json), ';') FROM (SELECT * FROM backtest_trades WHERE backtest_id = " +
                    std::to_string(id) + " ORDER BY id)"),
              expected)
        << count;
  }
}

TEST_F(BacktestRows, UnknownTradeDirectionFailsTheList) {
  const std::int64_t id = insert(sample_run());
  exec("INSERT INTO instruments (code, name) VALUES ('7203', 'Toyota')");
  // Long differs from the valid long only in its capital, and must fail the whole list rather than
  // be accepted or left out.
  exec(
      "INSERT INTO backtest_trades (backtest_id, instrument_id, entry_date, entry_price, quantity, direction) "
      "VALUES (" +
      std::to_string(id) + ", 1, '2021-05-10', '2000.5', 100, 'Long')");
  auto trades = list_backtest_trades(db, id);
  ASSERT_FALSE(trades.has_value());
  EXPECT_EQ(trades.error().text, "Conversion error from type Text at index: 9, Unknown trade direction: Long");
}

TEST_F(BacktestRows, SettingsLifeCycle) {
  using Value = AppResult<std::optional<std::string>>;
  // A key that was never stored is a success without a value, not a NotFound error.
  EXPECT_EQ(get_setting(db, "export_directory"), Value(std::nullopt));
  ASSERT_EQ(outcome(put_setting(db, "export_directory", "/tmp/out")), "ok");
  EXPECT_EQ(get_setting(db, "export_directory"), Value("/tmp/out"));
  // Dates the row back, so that the next write's new time shows even when both writes fall in the
  // same second.
  exec("UPDATE user_settings SET updated_at = '2000-01-01 00:00:00'");
  // An empty text is a value like any other: it must read back as present and empty, not as
  // absent.
  ASSERT_EQ(outcome(put_setting(db, "export_directory", "")), "ok");
  EXPECT_EQ(get_setting(db, "export_directory"), Value(""));
  EXPECT_NE(query("SELECT updated_at FROM user_settings WHERE key = 'export_directory'"), "2000-01-01 00:00:00");
  // Still one row, so the second write replaced the first instead of adding to it.
  EXPECT_EQ(query("SELECT count(*) FROM user_settings"), "1");
  ASSERT_EQ(outcome(delete_setting(db, "export_directory")), "ok");
  EXPECT_EQ(get_setting(db, "export_directory"), Value(std::nullopt));
  // Deleting is repeatable: a key that is not there gives ok, not an error.
  EXPECT_EQ(outcome(delete_setting(db, "never_stored")), "ok");
}

}  // namespace
}  // namespace kelvatro
