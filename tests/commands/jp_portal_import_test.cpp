// import_csv_file of the Japanese portal's export (yahoo_finance_vip, newest day first) end to end: its
// 調整後終値 column kept as the file's adjusted closes, the series a run then reads, top-ups merged into
// the kept closes, and instruments imported from this portal before its adjusted closes were kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/backtest/run_prices.h"
#include "commands/market/adjusted_price_rebuild.h"
#include "commands/market/price_import_commands.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::failure_of;
using Strings = std::vector<std::string>;

// The portal's header and one line per row, newest day first as the portal writes them.
std::string vip_file(std::initializer_list<std::string_view> rows) {
  std::string text = "日付,始値,高値,安値,終値,出来高,調整後終値\n";
  for (std::string_view row : rows) text.append(row).append("\n");
  return text;
}

// A 2:1 split on 2024-03-28: the raw prices halve, the adjusted closes do not.
const std::string kAcrossTheSplit = vip_file({
    "2024年3月29日,1520,1540,1510,1530,2400000,1530",
    "2024年3月28日,1500,1525,1495,1515,2600000,1515",
    "2024年3月27日,3010,3040,2990,3020,1150000,1510",
    "2024年3月26日,2980,3020,2970,3000,1200000,1500",
});

class JpPortalImportTest : public testing::MarketTest {
 protected:
  // The bars a run over the period reads: "method: close close ...", and the warning when there is one.
  std::string run_closes(std::string_view from, std::string_view to) {
    auto loaded = load_backtest_prices(db, 1, day(from), day(to));
    if (!loaded) return "<failed: " + loaded.error().text + ">";
    std::string out(adjustment_method_text(loaded->adjustment_method));
    out += ":";
    for (const DailyPrice& bar : loaded->bars) out += " " + to_string(bar.close);
    if (loaded->price_warning) out += " | " + *loaded->price_warning;
    return out;
  }
};

TEST_F(JpPortalImportTest, AFileAcrossASplitIsRunOnItsAdjustedCloses) {
  auto reply = import_text(kAcrossTheSplit, "6758");
  ASSERT_TRUE(reply.has_value()) << failure_of(reply);
  EXPECT_NE(reply->find("\"source_type\":\"yahoo_finance_vip\""), std::string::npos) << *reply;
  EXPECT_NE(reply->find("\"has_adjusted_prices\":true"), std::string::npos) << *reply;
  EXPECT_NE(reply->find("\"estimated_market\":\"JP\""), std::string::npos) << *reply;

  // The raw days as the file gives them, the adjusted ones scaled by adjusted close / close.
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || close, ', ') FROM daily_prices_raw"),
            "2024-03-26 3000, 2024-03-27 3020, 2024-03-28 1515, 2024-03-29 1530");
  EXPECT_EQ(adjusted_rows(1),
            (Strings{"2024-03-26 1490.0 1510.0 1485.0 1500 2400000", "2024-03-27 1505.0 1520.0 1495.0 1510 2300000",
                     "2024-03-28 1500 1525 1495 1515 2600000", "2024-03-29 1520 1540 1510 1530 2400000"}));
  EXPECT_EQ(run_closes("2024-03-26", "2024-03-29"), "file_adjusted: 1500 1510 1515 1530");
}

TEST_F(JpPortalImportTest, ATopUpMergesIntoTheKeptAdjustedCloses) {
  ASSERT_TRUE(import_text(kAcrossTheSplit, "6758").has_value());
  // Two stored days again and two new ones, on the same basis.
  auto top_up = import_text(vip_file({
                                "2024年4月2日,1545,1560,1540,1550,2000000,1550",
                                "2024年4月1日,1530,1550,1525,1545,2100000,1545",
                                "2024年3月29日,1520,1540,1510,1530,2400000,1530",
                                "2024年3月28日,1500,1525,1495,1515,2600000,1515",
                            }),
                            "6758");
  ASSERT_TRUE(top_up.has_value()) << failure_of(top_up);
  EXPECT_EQ(query("SELECT count(*) FROM instruments"), "1");
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || adj_close, ', ') FROM file_adjusted_closes"),
            "2024-03-26 1500, 2024-03-27 1510, 2024-03-28 1515, 2024-03-29 1530, 2024-04-01 1545, 2024-04-02 1550");
  EXPECT_EQ(run_closes("2024-03-26", "2024-04-02"), "file_adjusted: 1500 1510 1515 1530 1545 1550");
}

// Of two rows of one date the one nearer the top is stored, its adjusted close with it.
TEST_F(JpPortalImportTest, ARepeatedDateKeepsTheUpperRowsCloseAndAdjustedClose) {
  auto reply = import_text(vip_file({
                               "2024年3月29日,1520,1540,1510,1530,2400000,1530",
                               "2024年3月28日,1500,1525,1495,1515,2600000,1515",
                               "2024年3月28日,3000,3050,2990,3030,1300000,1500",
                           }),
                           "6758");
  ASSERT_TRUE(reply.has_value()) << failure_of(reply);
  EXPECT_NE(reply->find("\"row_count\":2"), std::string::npos) << *reply;
  EXPECT_NE(reply->find("Row 4: repeated date 2024-03-28; row 3 is stored instead"), std::string::npos) << *reply;
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || close, ', ') FROM daily_prices_raw"),
            "2024-03-28 1515, 2024-03-29 1530");
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || adj_close, ', ') FROM file_adjusted_closes"),
            "2024-03-28 1515, 2024-03-29 1530");
  EXPECT_EQ(run_closes("2024-03-28", "2024-03-29"), "file_adjusted: 1515 1530");
}

// A file downloaded after a later split gives the days it shares with the kept ones half their closes;
// the kept days before it follow, so the series has no step where the two files meet.
TEST_F(JpPortalImportTest, ATopUpAfterAnotherSplitCarriesTheKeptDaysToItsBasis) {
  ASSERT_TRUE(import_text(kAcrossTheSplit, "6758").has_value());
  auto top_up = import_text(vip_file({
                                "2024年4月3日,770,780,765,775,4200000,775",
                                "2024年4月2日,1545,1560,1540,1550,2000000,775",
                                "2024年4月1日,1530,1550,1525,1545,2100000,772.5",
                                "2024年3月29日,1520,1540,1510,1530,2400000,765",
                                "2024年3月28日,1500,1525,1495,1515,2600000,757.5",
                            }),
                            "6758");
  ASSERT_TRUE(top_up.has_value()) << failure_of(top_up);
  EXPECT_EQ(run_closes("2024-03-26", "2024-04-03"),
            "file_adjusted: 750.00000000000000000000 755.00000000000000000000 757.5 765 772.5 775 775");
}

// Before its adjusted closes were kept, an import of this portal stored the raw days alone and the
// adjusted series was derived from them and the corporate actions. Such an instrument is set up here by
// an import whose kept closes are then removed and whose series is rebuilt: the state the older import
// left.
class OlderJpPortalImportTest : public JpPortalImportTest {
 protected:
  void SetUp() override {
    JpPortalImportTest::SetUp();
    ASSERT_TRUE(import_text(kAcrossTheSplit, "6758").has_value());
    exec("DELETE FROM file_adjusted_closes");
    ASSERT_TRUE(rebuild_instrument_adjusted_prices(db, 1).has_value());
    ASSERT_EQ(run_closes("2024-03-26", "2024-03-29"), "none: 3000 3020 1515 1530");
  }
};

TEST_F(OlderJpPortalImportTest, AFullRedownloadGivesEveryDayTheFilesAdjustedClose) {
  ASSERT_TRUE(import_text(kAcrossTheSplit, "6758").has_value());
  EXPECT_EQ(run_closes("2024-03-26", "2024-03-29"), "file_adjusted: 1500 1510 1515 1530");
}

TEST_F(OlderJpPortalImportTest, AShortTopUpLeavesTheOlderDaysUnadjusted) {
  ASSERT_TRUE(import_text(vip_file({
                              "2024年4月1日,1530,1550,1525,1545,2100000,1545",
                              "2024年3月29日,1520,1540,1510,1530,2400000,1530",
                          }),
                          "6758")
                  .has_value());
  // Over the top-up's days alone a run reads its adjusted closes; over a period reaching the older days
  // it reads raw prices, split step included, and says so.
  EXPECT_EQ(run_closes("2024-03-29", "2024-04-01"), "file_adjusted: 1530 1545");
  EXPECT_EQ(run_closes("2024-03-26", "2024-04-01"),
            "none: 3000 3020 1515 1530 1545 | The file's adjusted closes cover 2 of the 5 trading days of the period; "
            "the run used unadjusted prices");
}

// The split the user entered by hand while the portal's adjusted closes were dropped: the file's adjusted
// closes already leave it out, so the import asks before anything is stored, and removes the action when
// told to, instead of dividing the days before it twice.
TEST_F(OlderJpPortalImportTest, AReDownloadAfterAHandEnteredSplitAsksAndRemovesItWhenConfirmed) {
  add_action(1, CorporateActionType::Split, "2024-03-28", "2");
  ASSERT_TRUE(rebuild_instrument_adjusted_prices(db, 1).has_value());
  ASSERT_EQ(run_closes("2024-03-26", "2024-03-29"), "split_only: 1500 1510 1515 1530");
  const std::string before = query("SELECT group_concat(date || ' ' || close) FROM daily_prices_raw");

  auto asked = import_text(kAcrossTheSplit, "6758");
  ASSERT_TRUE(asked.has_value()) << failure_of(asked);
  EXPECT_TRUE(asked->starts_with(R"({"conflict":{"kind":"holds_actions","instrument_code":"6758","shared_days":4,)"))
      << *asked;
  EXPECT_NE(asked->find(R"("action_type":"split","effective_date":"2024-03-28","ratio":"2")"), std::string::npos)
      << *asked;
  EXPECT_EQ(query("SELECT count(*) FROM file_adjusted_closes"), "0");
  EXPECT_EQ(query("SELECT count(*) FROM corporate_actions"), "1");
  EXPECT_EQ(query("SELECT group_concat(date || ' ' || close) FROM daily_prices_raw"), before);

  auto confirmed = import_text(kAcrossTheSplit, "6758", std::nullopt, std::nullopt, std::nullopt, true);
  ASSERT_TRUE(confirmed.has_value()) << failure_of(confirmed);
  EXPECT_NE(confirmed->find(R"("removed_action_count":1)"), std::string::npos) << *confirmed;
  EXPECT_EQ(query("SELECT count(*) FROM corporate_actions"), "0");
  EXPECT_EQ(run_closes("2024-03-26", "2024-03-29"), "file_adjusted: 1500 1510 1515 1530");
}

// A split the file's days do not reach (registered before its first day) is no question.
TEST_F(JpPortalImportTest, ASplitBeforeTheFilesDaysIsNotHeldByIt) {
  ASSERT_TRUE(import_text(kAcrossTheSplit, "6758").has_value());
  add_action(1, CorporateActionType::Split, "2024-03-20", "2");
  auto reply = import_text(kAcrossTheSplit, "6758");
  ASSERT_TRUE(reply.has_value()) << failure_of(reply);
  EXPECT_EQ(reply->find("conflict"), std::string::npos) << *reply;
}

}  // namespace
}  // namespace kelvatro
