// The corporate-action commands: the request reader's wording, the checks that run before the database
// is touched, add and delete each rebuilding the series in one transaction with the change (a failed
// rebuild undoes the change), the instrument check of delete, and the rebuild command's summary.
#include "commands/market/corporate_action_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/backtest/run_prices.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

using testing::failure_of;
using testing::reply_of;
using Strings = std::vector<std::string>;

// Flattens a read request into its five fields separated by spaces, with "-" for an optional one
// that has no value, so a single string comparison covers both outcomes. A reader failure comes
// back as its own wording, while "<bad json>" marks text that never reached the reader.
std::string read_text(std::string_view json) {
  auto document = parse_json_bytes(json);
  if (!document) return "<bad json>";
  auto request = read_add_corporate_action_request(root_view(*document));
  if (!request) return request.error();
  return std::to_string(request->instrument_id) + " " + request->action_type + " " + request->effective_date + " " +
         request->ratio.value_or("-") + " " + request->cash_amount.value_or("-");
}

// In the object form an absent optional field and an explicit null both read as no value, and the
// unknown key "x" is ignored. The array form needs its five elements even when the last two are
// null, and too few and too many fail with different wordings. The date "d" passes because the
// reader takes strings as they are; 9223372036854775808 is one above the largest i64.
TEST(AddCorporateActionRequest, Reader) {
  struct Case {
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"instrument_id":1,"action_type":"split","effective_date":"2024-01-05","ratio":"2"})",
       "1 split 2024-01-05 2 -"},
      {R"({"instrument_id":1,"action_type":"dividend","effective_date":"d","ratio":null,"cash_amount":"5","x":1})",
       "1 dividend d - 5"},
      {R"({"instrument_id":1,"action_type":"split","effective_date":"d","ratio":2})",
       "invalid type: integer `2`, expected a string"},
      {R"({"instrument_id":"1","action_type":"split","effective_date":"d"})",
       "invalid type: string \"1\", expected i64"},
      {R"({"instrument_id":9223372036854775808,"action_type":"split","effective_date":"d"})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"action_type":"split"})", "missing field `instrument_id`"},
      {R"({"instrument_id":1,"effective_date":"d"})", "missing field `action_type`"},
      {R"([1,"split","d",null,null])", "1 split d - -"},
      {R"([1,"split","d"])", "invalid length 3, expected struct AddCorporateActionRequest with 5 elements"},
      {R"([1,"split","d",null,null,6])", "invalid length 6, expected fewer elements in array"},
      {R"("split")", "invalid type: string \"split\", expected struct AddCorporateActionRequest"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text(c.json), c.expected) << c.json;
}

// Each test starts with one instrument holding two raw days at price 200 and no adjusted rows. An
// adjusted series therefore appears only once a command has rebuilt it, which the tests use to
// tell whether a rebuild ran.
class CorporateActionTest : public testing::MarketTest {
 protected:
  void SetUp() override {
    MarketTest::SetUp();
    instrument = add_instrument("7203");
    const std::int64_t source = add_source();
    add_raw_day(instrument, "2024-01-04", "200", source);
    add_raw_day(instrument, "2024-01-05", "200", source);
  }

  CommandReply add(std::string type, std::string date, std::optional<std::string> ratio,
                   std::optional<std::string> cash = std::nullopt) {
    return add_corporate_action(*state,
                                {instrument, std::move(type), std::move(date), std::move(ratio), std::move(cash)});
  }
  // Inside a row, IFNULL is needed because joining text with NULL gives NULL in SQLite, and
  // group_concat would then silently drop that action. The outer IFNULL turns the NULL of an empty
  // table into "".
  std::string actions() {
    return query(
        "SELECT IFNULL(group_concat(id || ' ' || action_type || ' ' || effective_date || ' ' || "
        "IFNULL(ratio, '-') || ' ' || IFNULL(cash_amount, '-'), ', '), '') FROM corporate_actions");
  }

  std::int64_t instrument = 0;
};

// The action type is matched with its case, and white space around a number is not trimmed. The
// last row has a bad ratio and a bad cash amount at once: the ratio's failure is the one reported,
// which fixes the order of the checks.
TEST_F(CorporateActionTest, ChecksBeforeTheDatabase) {
  struct Case {
    const char* type;
    const char* date;
    std::optional<std::string> ratio;
    std::optional<std::string> cash;
    const char* expected;
  };
  const Case cases[] = {
      {"Split", "2024-01-05", "2", std::nullopt, "Unknown action type: Split"},
      {"split", "2024/01/05", "2", std::nullopt, "Invalid date: input contains invalid characters"},
      {"split", "2024-02-30", "2", std::nullopt, "Invalid date: no possible date and time matching input"},
      {"split", "2024-01-05", "abc", std::nullopt, "Invalid ratio: Invalid decimal: unknown character"},
      {"split", "2024-01-05", " 2", std::nullopt, "Invalid ratio: Invalid decimal: unknown character"},
      {"split", "2024-01-05", "", std::nullopt, "Invalid ratio: Invalid decimal: empty"},
      {"split", "2024-01-05", "-2", std::nullopt, "Invalid ratio: must be positive"},
      {"reverse_split", "2024-01-05", "-0.5", std::nullopt, "Invalid ratio: must be positive"},
      {"dividend", "2024-01-05", std::nullopt, "1..2", "Invalid cash_amount: Invalid decimal: two decimal points"},
      {"split", "2024-01-05", "-2", "x", "Invalid ratio: must be positive"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(add(c.type, c.date, c.ratio, c.cash)), c.expected) << c.expected;
  EXPECT_EQ(actions(), "");
  // The raw days are there to be adjusted, so an empty series shows that no refused add got as far
  // as a rebuild.
  EXPECT_TRUE(adjusted_rows(instrument).empty());
}

TEST_F(CorporateActionTest, WhatIsStoredWithoutFurtherChecks) {
  // A negative dividend ratio, a split without ratio, a zero ratio and a negative cash amount are kept.
  ASSERT_TRUE(add("dividend", "2024-01-05", "-1", "-3").has_value());
  ASSERT_TRUE(add("split", "2024-01-06", std::nullopt).has_value());
  // Both raw days lie before this effective date, so the zero ratio is within the rebuild's reach,
  // and the add must still answer with the list instead of failing.
  auto last = add("reverse_split", "2024-01-07", "0");
  EXPECT_EQ(reply_of(last).substr(0, 2), "[{");
  EXPECT_EQ(actions(), "1 dividend 2024-01-05 -1 -3, 2 split 2024-01-06 - -, 3 reverse_split 2024-01-07 0 -");
}

TEST_F(CorporateActionTest, AddRepliesTheListAndRebuilds) {
  auto reply = add("split", "2024-01-05", "2");
  ASSERT_TRUE(reply.has_value()) << failure_of(reply);
  // The expected text stops at the opening quote of imported_at, whose value is not fixed by the
  // test.
  const std::string prefix = "[{\"id\":1,\"instrument_id\":" + std::to_string(instrument) +
                             ",\"action_type\":\"split\",\"effective_date\":\"2024-01-05\",\"ratio\":\"2\","
                             "\"cash_amount\":null,\"source_id\":null,\"imported_at\":\"";
  EXPECT_EQ(reply->substr(0, prefix.size()), prefix);
  // Days before the effective date are divided by the ratio and their volume multiplied by it: 200
  // / 2 = 100 and 1000 x 2 = 2000. The effective date itself keeps its raw values.
  EXPECT_EQ(adjusted_rows(instrument), (Strings{"2024-01-04 100 100 100 100 2000", "2024-01-05 200 200 200 200 1000"}));

  // The same instrument, date and kind: the stored action is updated in place.
  ASSERT_TRUE(add("split", "2024-01-05", "4").has_value());
  EXPECT_EQ(actions(), "1 split 2024-01-05 4 -");
  // 200 / 4 = 50 and 1000 x 4 = 4000, so the rebuild starts from the raw prices again. Working on
  // the earlier adjusted row would have given 100 / 4 = 25.
  EXPECT_EQ(adjusted_rows(instrument)[0], "2024-01-04 50 50 50 50 4000");
}

TEST_F(CorporateActionTest, AnActionForAMissingInstrumentIsADatabaseError) {
  EXPECT_EQ(failure_of(add_corporate_action(*state, {999, "split", "2024-01-05", "2", std::nullopt})),
            "A database error occurred");
  EXPECT_EQ(actions(), "");
}

TEST_F(CorporateActionTest, AFailedRebuildUndoesTheAdd) {
  // One ratio of 10^25 still fits; two multiply beyond the decimal range.
  const std::string big = "10000000000000000000000000";
  // The second add has to be of the other kind: a second split on this date would update the
  // stored one in place, and the two ratios would never multiply.
  ASSERT_TRUE(add("split", "2024-01-05", big).has_value());
  // The refusal names the day whose prices leave the range and how a ratio is entered.
  EXPECT_EQ(failure_of(add("reverse_split", "2024-01-05", big)),
            "Split ratios out of range: the prices of 2024-01-04 adjusted by the split and reverse-split ratios after "
            "it leave the range a price can hold (28 digits); enter a ratio as the new shares for one share (2 for a "
            "2-for-1 split, 0.1 for a 1-for-10 reverse split)");
  EXPECT_EQ(actions(), "1 split 2024-01-05 " + big + " -");
  EXPECT_EQ(adjusted_rows(instrument)[1], "2024-01-05 200 200 200 200 1000");
  // Only the date is compared here, to show that the row outlived the undone add; its tiny price
  // is left unchecked.
  EXPECT_EQ(adjusted_rows(instrument)[0].substr(0, 11), "2024-01-04 ");
}

// add_action stores without rebuilding, so the two large ratios can be put in place although a
// rebuild with them alone would fail. The small ratio then goes in through the command, becomes id
// 3, and its rebuild succeeds. Deleting it must fail and leave the three actions and the series as
// they were.
TEST_F(CorporateActionTest, AFailedRebuildUndoesTheDelete) {
  // 10^-25 x 10^25 x 10^25 fits; without the first factor the product leaves the decimal range.
  add_action(instrument, CorporateActionType::Split, "2024-01-07", "10000000000000000000000000");
  add_action(instrument, CorporateActionType::ReverseSplit, "2024-01-07", "10000000000000000000000000");
  ASSERT_TRUE(add("split", "2024-01-06", "0.0000000000000000000000001").has_value());
  const std::vector<std::string> series = adjusted_rows(instrument);
  EXPECT_EQ(failure_of(delete_corporate_action(*state, 3, instrument)).substr(0, 52),
            "Split ratios out of range: the prices of 2024-01-04 ");
  EXPECT_EQ(query("SELECT COUNT(*) FROM corporate_actions"), "3");
  EXPECT_EQ(adjusted_rows(instrument), series);
}

// A US portal file's series, already split- and dividend-adjusted: an action entered on top of it
// adjusts its days once more, and deleting the action gives back exactly the file's series.
TEST_F(CorporateActionTest, AnActionOnAFileAdjustedSeriesAppliesOnTopAndItsDeletionRestoresTheFile) {
  ASSERT_TRUE(import_text(testing::us_file({
                              "2024-01-03,200.000000,202.500000,198.000000,201.000000,99.750000,1000000",
                              "2024-01-04,100.000000,101.250000,99.000000,100.500000,99.875000,2000000",
                              "2024-01-05,101.000000,102.000000,100.000000,101.500000,101.500000,1500000",
                          }),
                          "AAPL")
                  .has_value());
  const std::int64_t aapl = std::stoll(query("SELECT id FROM instruments WHERE code = 'AAPL'"));
  const Strings file_series = adjusted_rows(aapl);
  ASSERT_EQ(file_series.size(), 3u);
  EXPECT_EQ(file_series[2], "2024-01-05 101.000000 102.000000 100.000000 101.500000 1500000");
  // Loads the prices afresh on each call, so it reports the method as of the latest change. A load
  // failure is returned as text and shows up in the comparison.
  auto method = [&] {
    auto loaded = load_backtest_prices(db, aapl, testing::day("2024-01-03"), testing::day("2024-01-05"));
    return loaded ? std::string(adjustment_method_text(loaded->adjustment_method)) : loaded.error().text;
  };
  EXPECT_EQ(method(), "file_adjusted");

  ASSERT_TRUE(add_corporate_action(*state, {aapl, "split", "2024-01-04", "2", std::nullopt}).has_value());
  Strings split = file_series;
  // The file's day (f = 99.75 / 201) halved, its volume doubled.
  split[0] =
      "2024-01-03 49.62686567164179104477611940 50.24720149253731343283582089 "
      "49.130597014925373134328358205 49.875000 4030076";
  EXPECT_EQ(adjusted_rows(aapl), split);
  EXPECT_EQ(method(), "file_adjusted_and_actions");

  const std::string id = query("SELECT id FROM corporate_actions WHERE instrument_id = " + std::to_string(aapl));
  ASSERT_TRUE(delete_corporate_action(*state, std::stoll(id), aapl).has_value());
  EXPECT_EQ(adjusted_rows(aapl), file_series);
  EXPECT_EQ(method(), "file_adjusted");
  // A dividend that changes nothing leaves the file's series too.
  ASSERT_TRUE(add_corporate_action(*state, {aapl, "dividend", "2030-01-01", std::nullopt, "0"}).has_value());
  EXPECT_EQ(adjusted_rows(aapl), file_series);
}

// An id that exists under another instrument fails with the same wording as an unknown id, and
// neither attempt changes the table. A successful delete replies with the remaining list, here
// empty, and the rebuild brings back the raw values.
TEST_F(CorporateActionTest, DeleteNeedsBothIdsAndRebuilds) {
  ASSERT_TRUE(add("split", "2024-01-05", "2").has_value());
  const std::int64_t other = add_instrument("9984");
  EXPECT_EQ(failure_of(delete_corporate_action(*state, 1, other)), "Corporate action with id 1 not found");
  EXPECT_EQ(failure_of(delete_corporate_action(*state, 42, instrument)), "Corporate action with id 42 not found");
  EXPECT_EQ(actions(), "1 split 2024-01-05 2 -");

  EXPECT_EQ(reply_of(delete_corporate_action(*state, 1, instrument)), "[]");
  EXPECT_EQ(actions(), "");
  EXPECT_EQ(adjusted_rows(instrument), (Strings{"2024-01-04 200 200 200 200 1000", "2024-01-05 200 200 200 200 1000"}));
}

TEST_F(CorporateActionTest, ListAndRebuildCommands) {
  EXPECT_EQ(reply_of(list_corporate_actions(*state, 999)), "[]");
  // The later action is stored first, so the order checked below must come from the effective date
  // and not from the ids.
  add_action(instrument, CorporateActionType::Dividend, "2024-01-05", std::nullopt, "100");
  add_action(instrument, CorporateActionType::Split, "2024-01-04", "2");
  auto listed = list_corporate_actions(*state, instrument);
  ASSERT_TRUE(listed.has_value());
  EXPECT_LT(listed->find("2024-01-04"), listed->find("2024-01-05"));  // earliest effective date first
  EXPECT_TRUE(adjusted_rows(instrument).empty());                     // listing rebuilds nothing

  // No day lies before the split of 2024-01-04, so it changes nothing. The dividend of 100 on
  // 2024-01-05 scales the day before by (200 - 100) / 200 = 0.5, giving a price of 100 with the
  // volume left at 1000. This fits one applied action, while the adjusted count covers both days.
  EXPECT_EQ(reply_of(rebuild_adjusted_prices(*state, instrument)),
            "{\"instrument_id\":" + std::to_string(instrument) + ",\"adjusted_count\":2,\"actions_applied\":1}");
  EXPECT_EQ(adjusted_rows(instrument)[0], "2024-01-04 100 100 100 100 1000");
  // An unknown instrument is not an error for the rebuild: it has no days to adjust and reports
  // zeros.
  EXPECT_EQ(reply_of(rebuild_adjusted_prices(*state, 999)),
            "{\"instrument_id\":999,\"adjusted_count\":0,\"actions_applied\":0}");
}

}  // namespace
}  // namespace kelvatro
