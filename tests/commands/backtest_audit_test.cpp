// The pre-run audit: run_audit_checks as one table of inputs and the findings they give (thresholds at
// and beside their edges, decimals by value and in their own scale, the saturating doubling, an
// overflowing cost), the report's JSON form, and audit_backtest through the dispatcher on a test
// database (the bars it counts, the last close it prices, the texts it replies unchanged).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "backtest_run_fixture.h"
#include "commands/backtest/audit.h"
#include "dispatch_fixture.h"

namespace kelvatro {
namespace {

using nlohmann::json;
using testing::dec;

// A definition that draws no finding: 100 bars for a need of 26, cheap costs, all-in, a year.
AuditInput quiet_input() {
  AuditInput input;
  input.initial_cash = dec("10000000");
  input.from_date = "2024-01-01";
  input.to_date = "2024-12-31";
  input.price_count = 100;
  input.min_bars = 26;
  input.commission = {dec("0.001"), dec("0")};
  input.slippage = {dec("0.001")};
  input.position_sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
  input.lot_size = 1;
  input.last_close = dec("1000");
  return input;
}

// "Severity category key name=value ..." per finding, joined by "; "; then "| can" or "| cannot".
std::string summary(const AuditReport& report) {
  std::string out;
  for (const AuditFinding& found : report.findings) {
    if (!out.empty()) out += "; ";
    out += std::string(audit_severity_text(found.severity)) + " " + std::string(audit_category_text(found.category)) +
           " " + found.message_key;
    for (const auto& [key, value] : found.params) out += " " + key + "=" + value;
  }
  return out + (report.can_execute ? " | can" : " | cannot");
}

void fixed_shares(AuditInput& in, std::int64_t count) {
  in.position_sizing = {SizingType::FixedShares, count, std::nullopt};
}
void fixed_amount(AuditInput& in, const char* amount) {
  in.position_sizing = {SizingType::FixedAmount, std::nullopt, dec(amount)};
}

struct Case {
  const char* what;
  std::function<void(AuditInput&)> change;
  std::string expected;
};

TEST(RunAuditChecks, FindingsOfEachCheck) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"nothing doubtful", [](AuditInput&) {}, " | can"},
      // data
      {"no bars",
       [](AuditInput& in) {
         in.price_count = 0;
         in.last_close.reset();
         fixed_shares(in, 1);
       },
       "Error data audit.insufficientData price_count=0 min_bars=26 | cannot"},
      {"one bar short", [](AuditInput& in) { in.price_count = 25; },
       "Error data audit.insufficientData price_count=25 min_bars=26 | cannot"},
      {"exactly the need", [](AuditInput& in) { in.price_count = 26; },
       "Warning data audit.lowDataCount price_count=26 min_bars=26 | can"},
      {"one short of double", [](AuditInput& in) { in.price_count = 51; },
       "Warning data audit.lowDataCount price_count=51 min_bars=26 | can"},
      {"exactly double", [](AuditInput& in) { in.price_count = 52; }, " | can"},
      {"doubling saturates",
       [](AuditInput& in) {
         in.min_bars = kMost / 2 + 1;
         in.price_count = kMost - 1;
       },
       "Warning data audit.lowDataCount price_count=18446744073709551614 min_bars=9223372036854775808 | can"},
      // cost
      {"commission at the threshold", [](AuditInput& in) { in.commission.rate = dec("0.005"); }, " | can"},
      {"commission at the threshold, other scale", [](AuditInput& in) { in.commission.rate = dec("0.0050"); },
       " | can"},
      {"commission above", [](AuditInput& in) { in.commission.rate = dec("0.0051"); },
       "Warning cost audit.highCommission rate=0.0051 | can"},
      {"commission kept in its scale", [](AuditInput& in) { in.commission.rate = dec("0.0060"); },
       "Warning cost audit.highCommission rate=0.0060 | can"},
      {"slippage above", [](AuditInput& in) { in.slippage.rate = dec("0.01"); },
       "Warning cost audit.highSlippage rate=0.01 | can"},
      {"both high, commission first",
       [](AuditInput& in) {
         in.commission.rate = dec("0.02");
         in.slippage.rate = dec("0.03");
       },
       "Warning cost audit.highCommission rate=0.02; Warning cost audit.highSlippage rate=0.03 | can"},
      // sizing: fixed shares at the last close 1000 against 10000000
      {"shares cost exactly the cash", [](AuditInput& in) { fixed_shares(in, 10000); }, " | can"},
      {"one share more", [](AuditInput& in) { fixed_shares(in, 10001); },
       "Error sizing audit.cannotAfford lot_size=1 fixed_shares=10001 | cannot"},
      {"lot size only reported",
       [](AuditInput& in) {
         fixed_shares(in, 10001);
         in.lot_size = 100;
       },
       "Error sizing audit.cannotAfford lot_size=100 fixed_shares=10001 | cannot"},
      {"by value, not scale",
       [](AuditInput& in) {
         fixed_shares(in, 10000);
         in.last_close = dec("1000.000");
         in.initial_cash = dec("10000000.00");
       },
       " | can"},
      {"cost beyond the decimal range",
       [](AuditInput& in) {
         fixed_shares(in, std::numeric_limits<std::int64_t>::max());
         in.last_close = dec("79228162514264337593543950335");
       },
       "Error sizing audit.cannotAfford lot_size=1 fixed_shares=9223372036854775807 | cannot"},
      {"shares absent",
       [](AuditInput& in) {
         in.position_sizing = {SizingType::FixedShares, std::nullopt, std::nullopt};
       },
       " | can"},
      {"shares zero", [](AuditInput& in) { fixed_shares(in, 0); }, " | can"},
      {"shares negative", [](AuditInput& in) { fixed_shares(in, -20000); }, " | can"},
      {"no last close",
       [](AuditInput& in) {
         fixed_shares(in, 20000);
         in.last_close.reset();
       },
       " | can"},
      {"all-in never",
       [](AuditInput& in) {
         in.initial_cash = dec("1");
         in.position_sizing.fixed_shares = 20000;
       },
       " | can"},
      {"amount equal to cash", [](AuditInput& in) { fixed_amount(in, "10000000.0"); }, " | can"},
      {"amount above cash", [](AuditInput& in) { fixed_amount(in, "10000000.50"); },
       "Error sizing audit.fixedAmountExceedsCash fixed_amount=10000000.50 initial_cash=10000000 | cannot"},
      {"amount absent",
       [](AuditInput& in) {
         in.position_sizing = {SizingType::FixedAmount, 5, std::nullopt};
       },
       " | can"},
      // period
      {"29 days", [](AuditInput& in) { in.to_date = "2024-01-30"; }, "Info period audit.shortPeriod | can"},
      {"30 days", [](AuditInput& in) { in.to_date = "2024-01-31"; }, " | can"},
      {"7300 days",
       [](AuditInput& in) {
         in.from_date = "2000-01-01";
         in.to_date = "2019-12-27";
       },
       " | can"},
      {"7301 days",
       [](AuditInput& in) {
         in.from_date = "2000-01-01";
         in.to_date = "2019-12-28";
       },
       "Info period audit.longPeriod | can"},
      {"dates in the wrong order",
       [](AuditInput& in) {
         in.from_date = "2024-01-30";
         in.to_date = "2024-01-01";
       },
       " | can"},
      {"a date that does not read", [](AuditInput& in) { in.to_date = "2024-01-3x"; }, " | can"},
      // all in check order
      {"one of each",
       [](AuditInput& in) {
         in.price_count = 30;
         in.slippage.rate = dec("0.006");
         fixed_amount(in, "20000000");
         in.to_date = "2024-01-02";
       },
       "Warning data audit.lowDataCount price_count=30 min_bars=26; Warning cost audit.highSlippage rate=0.006; "
       "Error sizing audit.fixedAmountExceedsCash fixed_amount=20000000 initial_cash=10000000; Info period "
       "audit.shortPeriod | cannot"},
  };
  for (const Case& c : cases) {
    AuditInput input = quiet_input();
    c.change(input);
    EXPECT_EQ(summary(run_audit_checks(input)), c.expected) << c.what;
  }
}

TEST(SerializeAuditReport, WritesTheCompactFormWithEveryParamAsText) {
  std::string empty;
  serialize_audit_report(empty, AuditReport{});
  EXPECT_EQ(empty, R"({"findings":[],"can_execute":true})");

  AuditInput input = quiet_input();
  input.price_count = 120;
  input.min_bars = 201;
  input.to_date = "2024-01-10";
  std::string out;
  serialize_audit_report(out, run_audit_checks(input));
  EXPECT_EQ(out, R"({"findings":[{"severity":"Error","category":"data","message_key":"audit.insufficientData",)"
                 R"("params":{"price_count":"120","min_bars":"201"}},{"severity":"Info","category":"period",)"
                 R"("message_key":"audit.shortPeriod","params":{}}],"can_execute":false})");
}

// ---- the command ------------------------------------------------------------------------------------

class AuditCommand : public testing::DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    instrument = testing::add_instrument(raw_db(), "7203");
    source = testing::add_source(raw_db());
  }

  InvokeReply audit(const json& request) { return call("audit_backtest", json{{"request", request}}.dump()).reply; }
  json report(const json& request) {
    InvokeReply reply = audit(request);
    EXPECT_TRUE(reply.ok) << reply.json;
    return reply.ok ? json::parse(reply.json) : json::object();
  }

  std::int64_t instrument = 0;
  std::int64_t source = 0;
};

TEST_F(AuditCommand, CountsTheBarsOfThePeriodAndPricesSharesAtTheLatestClose) {
  // 40 bars, the last at 2024-02-09 closing 250 (older ones 100); a cross 5/25 needs 26.
  std::vector<std::string> closes(39, "100");
  closes.push_back("250");
  testing::add_raw_days(raw_db(), instrument, source, "2024-01-01", closes);
  json request = testing::run_request(instrument);
  request["position_sizing"] = {{"sizing_type", "FixedShares"}, {"fixed_shares", 4001}, {"fixed_amount", nullptr}};

  EXPECT_EQ(report(request), json::parse(R"({"findings":[
      {"severity":"Warning","category":"data","message_key":"audit.lowDataCount","params":{"price_count":"40","min_bars":"26"}},
      {"severity":"Error","category":"sizing","message_key":"audit.cannotAfford","params":{"lot_size":"1","fixed_shares":"4001"}}],
      "can_execute":false})"));

  request["position_sizing"]["fixed_shares"] = 4000;  // 4000 x 250, exactly the cash of 1000000
  EXPECT_EQ(report(request)["can_execute"], true);

  request["to_date"] = "2024-02-08";  // the bar of 250 leaves the period: the last close is 100
  request["position_sizing"]["fixed_shares"] = 10001;
  json earlier = report(request);
  ASSERT_EQ(earlier["findings"].size(), 2u);
  EXPECT_EQ(earlier["findings"][0]["params"]["price_count"], "39");
  EXPECT_EQ(earlier["findings"][1]["message_key"], "audit.cannotAfford");
  request["position_sizing"]["fixed_shares"] = 10000;
  EXPECT_EQ(report(request)["can_execute"], true);
}

TEST_F(AuditCommand, NoBarsIsInsufficientDataAndNeverCannotAfford) {
  json request = testing::run_request(instrument + 100);
  request["position_sizing"] = {
      {"sizing_type", "FixedShares"}, {"fixed_shares", 1000000000}, {"fixed_amount", nullptr}};
  EXPECT_EQ(report(request), json::parse(R"({"findings":[{"severity":"Error","category":"data",
      "message_key":"audit.insufficientData","params":{"price_count":"0","min_bars":"26"}}],"can_execute":false})"));
}

TEST_F(AuditCommand, RepliesTheRequestChecksUnchangedAndWritesNothing) {
  json four = testing::run_request(instrument);
  for (int i = 0; i < 3; ++i) four["strategy_composition"]["strategies"].push_back({{"type", "BuyAndHold"}});
  json same_day = testing::run_request(instrument);
  same_day["to_date"] = same_day["from_date"];
  json bad_date = testing::run_request(instrument);
  bad_date["from_date"] = "2024-1-";
  json unnamed = testing::run_request(instrument);  // the name is not the audit's business
  unnamed["name"] = "";

  EXPECT_EQ(audit(four).json, testing::json_string("Strategy composition requires 1-3 strategies, got 4"));
  EXPECT_EQ(audit(same_day).json, testing::json_string("from_date (2024-01-01) must be before to_date (2024-01-01)"));
  EXPECT_EQ(audit(bad_date).json, testing::json_string("Invalid date '2024-1-': premature end of input"));
  EXPECT_TRUE(audit(unnamed).ok);
  EXPECT_EQ(testing::query_text(raw_db(), "SELECT count(*) FROM backtests"), "0");
}

}  // namespace
}  // namespace kelvatro
