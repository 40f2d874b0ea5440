// The data-source commands: listing by priority, stats of any id, toggling (and the import it then
// refuses), and the delete with its clean-up: what goes with the source, what the backtest history
// keeps, the adjusted days that lose their raw day, and the untouched tables of a refused delete.
#include "commands/market/data_source_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/market/adjusted_price_rebuild.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

using testing::failure_of;
using testing::reply_of;
using Strings = std::vector<std::string>;

class DataSourceTest : public testing::MarketTest {
 protected:
  std::string count(const std::string& table) { return query("SELECT COUNT(*) FROM " + table); }
  std::string codes() {
    return query("SELECT IFNULL(group_concat(code, ' '), '') FROM (SELECT code FROM instruments ORDER BY code)");
  }

  // A backtest row naming the instrument, which keeps it through a clean-up.
  void add_backtest(std::int64_t instrument) {
    exec(
        "INSERT INTO backtests (name, instrument_id, status, from_date, to_date, strategy_type, params_json, "
        "initial_cash, commission_json, slippage_json, engine_version) VALUES ('b', " +
        std::to_string(instrument) +
        ", 'pending', '2024-01-01', '2024-02-01', 'BuyAndHold', '{}', '1', '{}', '{}', '1')");
  }
};

TEST_F(DataSourceTest, ListStatsAndToggle) {
  const std::int64_t sbi = add_source(DataSourceType::SbiHyperSbi2, "sbi_hyper_sbi2");
  const std::int64_t custom = add_source(DataSourceType::CustomCsv, "mine");
  exec("UPDATE data_sources SET priority = 50 WHERE id = " + std::to_string(custom));
  auto listed = list_data_sources(*state);
  ASSERT_TRUE(listed.has_value());
  EXPECT_LT(listed->find("\"CustomCsv\""), listed->find("\"SbiHyperSbi2\""));

  const std::int64_t instrument = add_instrument("7203");
  add_raw_day(instrument, "2024-01-04", "1", sbi);
  add_raw_day(instrument, "2024-01-05", "1", sbi);
  EXPECT_EQ(reply_of(get_data_source_stats(*state, sbi)),
            "{\"source_id\":" + std::to_string(sbi) + ",\"price_count\":2}");
  EXPECT_EQ(reply_of(get_data_source_stats(*state, 999)), "{\"source_id\":999,\"price_count\":0}");

  auto off = toggle_data_source(*state, sbi, false);
  ASSERT_TRUE(off.has_value()) << failure_of(off);
  EXPECT_NE(off->find("\"is_enabled\":false}"), std::string::npos);
  EXPECT_TRUE(toggle_data_source(*state, sbi, false).has_value());  // the same value again is no error
  EXPECT_EQ(failure_of(import_text(testing::sbi_file({"2024/01/08,1,1,1,1,1"}))), "data_source_disabled");
  EXPECT_NE(reply_of(toggle_data_source(*state, sbi, true)).find("\"is_enabled\":true}"), std::string::npos);
  EXPECT_TRUE(import_text(testing::sbi_file({"2024/01/08,1,1,1,1,1"})).has_value());
  EXPECT_EQ(failure_of(toggle_data_source(*state, 999, true)), "DataSource with id 999 not found");
}

TEST_F(DataSourceTest, DeletingTheOnlySourceRemovesTheInstrumentUnlessTheHistoryNamesIt) {
  const std::int64_t source = add_source();
  const std::int64_t kept = add_instrument("1111");
  const std::int64_t gone = add_instrument("2222");
  for (std::int64_t instrument : {kept, gone}) {
    add_raw_day(instrument, "2024-01-04", "1", source);
    add_action(instrument, CorporateActionType::Split, "2024-01-05", "2");
    exec("UPDATE corporate_actions SET source_id = " + std::to_string(source));
    exec(
        "INSERT INTO daily_prices_adjusted (instrument_id, date, adj_open, adj_high, adj_low, adj_close, adj_volume) "
        "VALUES (" +
        std::to_string(instrument) + ", '2024-01-04', '1', '1', '1', '1', 1)");
  }
  add_backtest(kept);

  EXPECT_EQ(reply_of(delete_data_source(*state, source)), "null");
  EXPECT_EQ(codes(), "1111");
  EXPECT_EQ(count("data_sources"), "0");
  EXPECT_EQ(count("daily_prices_raw"), "0");
  // The kept instrument's action stays, detached; its adjusted day lost its raw day and went with it.
  EXPECT_EQ(query("SELECT instrument_id || ' ' || quote(source_id) FROM corporate_actions"),
            std::to_string(kept) + " NULL");
  EXPECT_EQ(count("daily_prices_adjusted"), "0");
}

TEST_F(DataSourceTest, DeletingOneOfTwoSourcesKeepsTheOthersDays) {
  const std::int64_t first = add_source(DataSourceType::SbiHyperSbi2, "sbi_hyper_sbi2");
  const std::int64_t second = add_source(DataSourceType::YahooFinanceVip, "yahoo_finance_vip");
  const std::int64_t instrument = add_instrument("7203");
  add_raw_day(instrument, "2024-01-04", "1", first);
  add_raw_day(instrument, "2024-01-05", "2", second);
  add_action(instrument, CorporateActionType::Dividend, "2030-01-01", std::nullopt, "0");
  ASSERT_TRUE(rebuild_instrument_adjusted_prices(db, instrument).has_value());

  ASSERT_TRUE(delete_data_source(*state, first).has_value());
  EXPECT_EQ(codes(), "7203");
  EXPECT_EQ(count("corporate_actions"), "1");
  EXPECT_EQ(query("SELECT group_concat(date) FROM daily_prices_raw"), "2024-01-05");
  EXPECT_EQ(adjusted_rows(instrument), Strings{"2024-01-05 2 2 2 2 1000"});
}

TEST_F(DataSourceTest, DeletingAMissingSourceChangesNothing) {
  const std::int64_t source = add_source();
  const std::int64_t orphan = add_instrument("3333");  // no prices at all: the clean-up would take it
  (void)orphan;
  EXPECT_EQ(failure_of(delete_data_source(*state, source + 1)),
            "DataSource with id " + std::to_string(source + 1) + " not found");
  EXPECT_EQ(codes(), "3333");
  EXPECT_EQ(count("data_sources"), "1");
  EXPECT_TRUE(sqlite3_get_autocommit(db) != 0);  // no transaction left open
}

}  // namespace
}  // namespace kelvatro
