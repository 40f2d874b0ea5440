// The pre-run audit: run_audit_checks as one table of inputs and the findings they give (thresholds at
// and beside their edges, decimals by value and in their own scale, the saturating doubling, an
// overflowing cost, jumps of the closes and raw prices for want of an adjusted series), the report's
// JSON form, and audit_backtest through the dispatcher on a test database (the bars it counts, the last
// close it prices, the closes and series it reads, the texts it replies unchanged).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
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
  // The spans of stored data, the daily closes and the adjusted coverage stay unset here, so the
  // checks that need them have nothing to report until a row fills them in.
  AuditInput input;
  input.initial_cash = dec("10000000");
  // The two dates lie 365 days apart, well inside the 30 to 7300 days that draw no period finding.
  input.from_date = "2024-01-01";
  input.to_date = "2024-12-31";
  // Twice the need of 26 is 52, so 100 bars stay clear of the low-count warning as well as of the
  // error.
  input.price_count = 100;
  input.min_bars = 26;
  input.commission = {dec("0.001"), dec("0")};
  input.slippage = {dec("0.001")};
  input.position_sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
  input.lot_size = 1;
  // The cash is exactly 10000 times this close, so the fixed-share rows can stand on the edge
  // (10000 shares) and one past it (10001).
  input.last_close = dec("1000");
  return input;
}

// "Severity category key name=value ..." per finding, joined by "; "; then "| can" or "| cannot".
std::string summary(const AuditReport& report) {
  // The text holds severity, category, key and params in the order the report gives them, so a
  // comparison with it pins the order of findings and params, not just their presence.
  std::string out;
  for (const AuditFinding& found : report.findings) {
    if (!out.empty()) out += "; ";
    out += std::string(audit_severity_text(found.severity)) + " " + std::string(audit_category_text(found.category)) +
           " " + found.message_key;
    for (const auto& [key, value] : found.params) out += " " + key + "=" + value;
  }
  // With no findings the text is " | can", which is why the expected texts of quiet rows begin
  // with a space.
  return out + (report.can_execute ? " | can" : " | cannot");
}

// One close per calendar day from `first`.
std::vector<PriceCheckDay> daily_closes(std::string_view first, const std::vector<std::string>& closes) {
  std::vector<PriceCheckDay> days;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    // Days follow one another without skipping weekends, so the position of a close gives its
    // date: from 2024-03-29 the third close falls on 2024-03-31, a Sunday.
    days.push_back({testing::plus_days(testing::day(first), static_cast<int>(i)), dec(closes[i]), std::nullopt});
  }
  return days;
}

// Sets the first and last stored day, which the period is held against. The rows put the edge
// between seven and eight days: for a period from 2024-01-01, data from 2024-01-08 passes as
// holidays and data from 2024-01-09 is reported. Without this call both days stay unset and the
// span is not judged.
void stored_span(AuditInput& in, std::string_view first, std::string_view last) {
  in.data_first_day = testing::day(first);
  in.data_last_day = testing::day(last);
}

// Replaces the whole sizing, so no amount is left beside the count. The count is not checked here,
// since rows pass zero and negative ones on purpose.
void fixed_shares(AuditInput& in, std::int64_t count) {
  in.position_sizing = {SizingType::FixedShares, count, std::nullopt};
}
// The amount is given as text so that its scale survives into the finding: "10000000.50" must come
// back with its last zero.
void fixed_amount(AuditInput& in, const char* amount) {
  in.position_sizing = {SizingType::FixedAmount, std::nullopt, dec(amount)};
}

// One row of the table: `change` is applied to a fresh quiet_input, and `expected` is the whole
// summary, so a finding too many fails the row just as a missing one does.
struct Case {
  const char* what;
  std::function<void(AuditInput&)> change;
  std::string expected;
};

// Findings are expected in the order data, cost, sizing, period. In these rows only an Error turns
// the verdict to "cannot"; Warning and Info findings leave it at "can".
TEST(RunAuditChecks, FindingsOfEachCheck) {
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {"nothing doubtful", [](AuditInput&) {}, " | can"},
      // data
      {"no bars",
       [](AuditInput& in) {
         // Without bars there is no last close to price shares at, so the missing data is the
         // single finding even though a share count is set.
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
         // The need is 2^63, and its double, 2^64, does not fit in 64 bits. Held at the maximum
         // 2^64-1, it is still one above the count of 2^64-2, so the warning comes; a double that
         // wrapped round to 0 would give none.
         in.min_bars = kMost / 2 + 1;
         in.price_count = kMost - 1;
       },
       "Warning data audit.lowDataCount price_count=18446744073709551614 min_bars=9223372036854775808 | can"},
      {"a 1:5 split among the closes",
       [](AuditInput& in) {
         // 2311 / 11465 is about 0.2016, shown as 0.20 and nearest to one fifth. The small moves
         // on either side, such as 11380 to 11465, draw nothing.
         in.closes = daily_closes("2024-03-29", {"11380", "11465", "2311", "2330"});
       },
       "Warning data audit.suspectedSplit date=2024-03-31 previousDate=2024-03-30 change=0.20 kind=split "
       "wholeRatio=5 | can"},
      {"a 1:3 split and a 2:1 reverse split, in date order",
       [](AuditInput& in) {
         // 100.2 / 300 is 0.334, shown as 0.33 and read as 1:3 although not exact; 210 / 100 is
         // 2.10, read as a reverse split of 2. The move from 100.2 to 100 between them is not
         // reported.
         in.closes = daily_closes("2024-03-29", {"300", "100.2", "100", "210"});
       },
       "Warning data audit.suspectedSplit date=2024-03-30 previousDate=2024-03-29 change=0.33 kind=split "
       "wholeRatio=3; Warning data audit.suspectedSplit date=2024-04-01 previousDate=2024-03-31 change=2.10 "
       "kind=reverse_split wholeRatio=2 | can"},
      {"a -44 % crash is no split",
       [](AuditInput& in) {
         // The close keeps 0.56 of its value, where a 1:2 split would leave about 0.50; a fall
         // this near to a split must still pass as a plain price move.
         in.closes = daily_closes("2024-03-29", {"1000", "560"});
       },
       " | can"},
      {"raw prices for want of adjusted ones",
       [](AuditInput& in) {
         in.partial_adjusted_coverage = AdjustedCoverage{130, 260};
       },
       "Warning data audit.partialAdjustedCoverage coveredDays=130 rawDays=260 | can"},
      {"the price findings after the count's, before the costs",
       [](AuditInput& in) {
         // Four checks fire at once to fix their order: 30 bars lie between 26 and 52, 2311 /
         // 11465 is a 1:5 jump, the coverage is partial, and the rate 0.006 is over 0.005.
         in.price_count = 30;
         in.closes = daily_closes("2024-03-29", {"11465", "2311"});
         in.partial_adjusted_coverage = AdjustedCoverage{1, 2};
         in.commission.rate = dec("0.006");
       },
       "Warning data audit.lowDataCount price_count=30 min_bars=26; Warning data audit.suspectedSplit "
       "date=2024-03-30 previousDate=2024-03-29 change=0.20 kind=split wholeRatio=5; Warning data "
       "audit.partialAdjustedCoverage coveredDays=1 rawDays=2; Warning cost audit.highCommission rate=0.006 | can"},
      // closes no trade can be made at
      {"closes that rounded to zero",
       [](AuditInput& in) {
         // Zero is judged by value, so the zero with 28 decimals counts and the total is 3. The
         // 0.0001 among them is the tick itself and not below it, and the moves to and from zero
         // are not reported as splits. Date and close are those of the first zero.
         in.closes = daily_closes("2024-03-29", {"0", "0.0000000000000000000000000000", "0.0001", "0"});
       },
       "Warning data audit.pricesAtZero date=2024-03-29 close=0 count=3 | can"},
      {"the adjusted closes of a split of 10^20",
       [](AuditInput& in) {
         // The closes differ by about five percent a day, so no split is suspected; they are
         // reported only for lying under the tick, with the first close written out in full and
         // not rounded to 0.
         in.closes =
             daily_closes("2024-03-29", {"0.000000000000000002", "0.0000000000000000021", "0.0000000000000000022"});
       },
       "Warning data audit.pricesBelowTick date=2024-03-29 close=0.000000000000000002 count=3 tick=0.0001 | can"},
      {"closes at the tick and just above",
       [](AuditInput& in) {
         // The comparison with the tick is strict, so a close equal to it can still be traded at.
         in.closes = daily_closes("2024-03-29", {"0.0001", "0.00011"});
       },
       " | can"},
      {"both, zero first",
       [](AuditInput& in) {
         // The zero finding leads although its day is the later one, so the two go by kind and not
         // by date. Each count is 1: a close of zero is not counted again as below the tick.
         in.closes = daily_closes("2024-03-29", {"0.00001", "0"});
       },
       "Warning data audit.pricesAtZero date=2024-03-30 close=0 count=1; Warning data audit.pricesBelowTick "
       "date=2024-03-29 close=0.00001 count=1 tick=0.0001 | can"},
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
         // Rounded down to lots of 100 the count would be 10000 shares, which the cash just
         // covers. The finding shows that the count is priced as given, and the lot size only
         // appears in its params.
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
         // The product is about 7.3 x 10^47, more than the decimal type can hold. Such a cost must
         // count as unaffordable, not be dropped or end the audit.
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
         // 20000 shares at 1000 would cost twice the cash, so only the missing close keeps this
         // row quiet.
         fixed_shares(in, 20000);
         in.last_close.reset();
       },
       " | can"},
      {"all-in never",
       [](AuditInput& in) {
         // The share count is left over beside an AllIn sizing and must be ignored, although 20000
         // shares are far beyond a cash of 1. No closes are set, so the one-lot check has no price
         // to work with either.
         in.initial_cash = dec("1");
         in.position_sizing.fixed_shares = 20000;
       },
       " | can"},
      {"amount equal to cash", [](AuditInput& in) { fixed_amount(in, "10000000.0"); }, " | can"},
      {"amount above cash", [](AuditInput& in) { fixed_amount(in, "10000000.50"); },
       "Error sizing audit.fixedAmountExceedsCash fixed_amount=10000000.50 initial_cash=10000000 | cannot"},
      {"amount absent",
       [](AuditInput& in) {
         // A share count beside a FixedAmount sizing does not stand in for the missing amount.
         in.position_sizing = {SizingType::FixedAmount, 5, std::nullopt};
       },
       " | can"},
      // sizing: one lot at the first close, its costs 0.1 % + 0.1 % (one lot of 100 at 1000: 100200)
      {"cash for exactly one lot with its costs",
       [](AuditInput& in) {
         // Cash equal to the cost is enough. The second close of 1100 would put the lot at 110000
         // before costs, beyond this cash, so the row also shows that only the first close is
         // judged.
         in.lot_size = 100;
         in.initial_cash = dec("100200");
         in.closes = daily_closes("2024-03-29", {"1000", "1100"});
       },
       " | can"},
      {"a yen short of one lot at the first close",
       [](AuditInput& in) {
         // At the second close of 900 the lot would cost 90000 and be affordable, yet the warning
         // stands because the first close decides. It is only a warning, so the run may still go
         // ahead.
         in.lot_size = 100;
         in.initial_cash = dec("100199");
         in.closes = daily_closes("2024-03-29", {"1000", "900"});
       },
       "Warning sizing audit.cashBelowOneLot lot_size=100 date=2024-03-29 close=1000 initial_cash=100199 | can"},
      {"a minimum commission above the rate's",
       [](AuditInput& in) {
         // The rate gives a commission of 100 on 100000, so the minimum of 101 applies: 100000 +
         // 101 + 100 = 100201, one more than the cash.
         in.lot_size = 100;
         in.initial_cash = dec("100200");
         in.commission.minimum = dec("101");
         in.closes = daily_closes("2024-03-29", {"1000"});
       },
       "Warning sizing audit.cashBelowOneLot lot_size=100 date=2024-03-29 close=1000 initial_cash=100200 | can"},
      {"no lot size: one share",
       [](AuditInput& in) {
         // A lot size of 0 is taken as 1, and the finding reports that 1 and not the 0 that was
         // given.
         in.lot_size = 0;
         in.initial_cash = dec("999");
         in.closes = daily_closes("2024-03-29", {"1000"});
       },
       "Warning sizing audit.cashBelowOneLot lot_size=1 date=2024-03-29 close=1000 initial_cash=999 | can"},
      {"an amount below one lot before costs",
       [](AuditInput& in) {
         // With a fixed amount the lot is held against the amount, not the cash: 100199 pays for
         // the 100000 of shares but not for the 200 of costs on top. The finding still reports the
         // cash, 10000000.
         in.lot_size = 100;
         fixed_amount(in, "100199");
         in.closes = daily_closes("2024-03-29", {"1000"});
       },
       "Warning sizing audit.cashBelowOneLot lot_size=100 date=2024-03-29 close=1000 initial_cash=10000000 | can"},
      {"an amount of one lot",
       [](AuditInput& in) {
         in.lot_size = 100;
         fixed_amount(in, "100200");
         in.closes = daily_closes("2024-03-29", {"1000"});
       },
       " | can"},
      {"prices too small to count the shares are no want of cash",
       [](AuditInput& in) {
         // This cash would buy about 10^24 shares at 0.001, beyond a 64-bit count of about 9.2 x
         // 10^18. A count that cannot be held must not be mistaken for cash that buys nothing.
         in.initial_cash = dec("1000000000000000000000");
         in.closes = daily_closes("2024-03-29", {"0.001"});
       },
       " | can"},
      {"a first close of zero is the price check's",
       [](AuditInput& in) {
         // A cash of 1 could not buy a share at the second close of 1000, but the one-lot check
         // does not move on to a later close when the first is zero, so one finding is left.
         in.initial_cash = dec("1");
         in.closes = daily_closes("2024-03-29", {"0", "1000"});
       },
       "Warning data audit.pricesAtZero date=2024-03-29 close=0 count=1 | can"},
      // period
      {"29 days", [](AuditInput& in) { in.to_date = "2024-01-30"; }, "Info period audit.shortPeriod | can"},
      {"30 days", [](AuditInput& in) { in.to_date = "2024-01-31"; }, " | can"},
      {"7300 days",
       [](AuditInput& in) {
         // Twenty years from 2000-01-01 are 7305 days with their five leap days; ending five days
         // earlier gives exactly 7300, the longest period that draws no finding.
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
         // The span is minus 29 days, which a bare "less than 30" would call short; dates out of
         // order give no period finding here.
         in.from_date = "2024-01-30";
         in.to_date = "2024-01-01";
       },
       " | can"},
      {"a date that does not read", [](AuditInput& in) { in.to_date = "2024-01-3x"; }, " | can"},
      // the period against the stored series (quiet_input's period is 2024-01-01 to 2024-12-31)
      {"data over the whole period", [](AuditInput& in) { stored_span(in, "2023-06-01", "2025-03-31"); }, " | can"},
      {"holidays at both ends", [](AuditInput& in) { stored_span(in, "2024-01-08", "2024-12-24"); }, " | can"},
      {"starting eight days before the data", [](AuditInput& in) { stored_span(in, "2024-01-09", "2024-12-31"); },
       "Warning period audit.periodBeyondData firstDay=2024-01-09 lastDay=2024-12-31 | can"},
      {"ending eight days after the data", [](AuditInput& in) { stored_span(in, "2024-01-01", "2024-12-23"); },
       "Warning period audit.periodBeyondData firstDay=2024-01-01 lastDay=2024-12-23 | can"},
      {"2000 to 2030 on data of 2006 to 2024, after the long period",
       [](AuditInput& in) {
         in.from_date = "2000-01-01";
         in.to_date = "2030-12-31";
         stored_span(in, "2006-01-04", "2024-12-30");
       },
       "Info period audit.longPeriod; Warning period audit.periodBeyondData firstDay=2006-01-04 lastDay=2024-12-30 | "
       "can"},
      {"no stored prices say nothing of the span", [](AuditInput& in) { in.from_date = "1990-01-01"; },
       "Info period audit.longPeriod | can"},
      // all in check order
      {"one of each",
       [](AuditInput& in) {
         // One finding from each category: 30 bars are under 52, slippage 0.006 is over its limit,
         // the amount is twice the cash, and the period is one day. The amount's finding is the
         // only Error and so alone causes "cannot".
         in.price_count = 30;
         in.slippage.rate = dec("0.006");
         fixed_amount(in, "20000000");
         in.to_date = "2024-01-02";
       },
       "Warning data audit.lowDataCount price_count=30 min_bars=26; Warning cost audit.highSlippage rate=0.006; "
       "Error sizing audit.fixedAmountExceedsCash fixed_amount=20000000 initial_cash=10000000; Info period "
       "audit.shortPeriod | cannot"},
  };
  // Each row changes its own fresh input, so no row sees another's changes, and a failed
  // expectation does not stop the rows after it.
  for (const Case& c : cases) {
    AuditInput input = quiet_input();
    c.change(input);
    EXPECT_EQ(summary(run_audit_checks(input)), c.expected) << c.what;
  }
}

// A series that doubles and halves every day gives a finding for the first 20 jumps only.
TEST(RunAuditChecks, ReportsTwentyJumpsAtMost) {
  // Thirty closes make 29 jumps, more than the report takes. The first is on the second day, 100
  // to 200.
  std::vector<std::string> closes;
  for (int i = 0; i < 30; ++i) closes.push_back(i % 2 == 0 ? "100" : "200");
  AuditInput input = quiet_input();
  input.closes = daily_closes("2024-01-01", closes);
  const AuditReport report = run_audit_checks(input);
  // The check must stop the test on a mismatch, because front() and back() on an empty list are
  // undefined.
  ASSERT_EQ(report.findings.size(), kMostSplitFindings);
  EXPECT_EQ(report.findings.front().params[0].second, "2024-01-02");
  // The twentieth jump falls on the close at index 20, which is 2024-01-21. Even indexes hold 100,
  // so that jump is a fall from 200 and its kind is "split".
  EXPECT_EQ(report.findings.back().params[0].second, "2024-01-21");
  EXPECT_EQ(report.findings.back().params[3].second, "split");
  EXPECT_TRUE(report.can_execute);
}

// Params are written as JSON strings even when they are numbers, while the top-level price_count
// stays a number and is passed in beside the report.
TEST(SerializeAuditReport, WritesTheCompactFormWithEveryParamAsText) {
  std::string empty;
  serialize_audit_report(empty, AuditReport{}, 0);
  EXPECT_EQ(empty, R"({"findings":[],"can_execute":true,"price_count":0})");

  AuditInput input = quiet_input();
  input.price_count = 120;
  input.min_bars = 201;
  input.to_date = "2024-01-10";
  std::string out;
  serialize_audit_report(out, run_audit_checks(input), input.price_count);
  EXPECT_EQ(out, R"({"findings":[{"severity":"Error","category":"data","message_key":"audit.insufficientData",)"
                 R"("params":{"price_count":"120","min_bars":"201"}},{"severity":"Info","category":"period",)"
                 R"("message_key":"audit.shortPeriod","params":{}}],"can_execute":false,"price_count":120})");
}

// ---- the command ------------------------------------------------------------------------------------

class AuditCommand : public testing::DispatchTest {
 protected:
  // Creates only the instrument and the price source; the tests that need bars store their own.
  void SetUp() override {
    DispatchTest::SetUp();
    instrument = testing::add_instrument(raw_db(), "7203");
    source = testing::add_source(raw_db());
  }

  // Hands back the raw reply, so that a test can look at a refusal as well as at a report.
  InvokeReply audit(const json& request) { return call("audit_backtest", json{{"request", request}}.dump()).reply; }
  // For requests that must succeed. A refusal is recorded as a test failure with its text, and an
  // empty object is returned so that the error text is not read as a report.
  json report(const json& request) {
    InvokeReply reply = audit(request);
    EXPECT_TRUE(reply.ok) << reply.json;
    return reply.ok ? json::parse(reply.json) : json::object();
  }

  std::int64_t instrument = 0;
  std::int64_t source = 0;
};

// One request is moved along its edges: 4001 and 4000 shares at the close of 250, then 5001 and
// 5000 at 200 once the period ends a day earlier.
TEST_F(AuditCommand, CountsTheBarsOfThePeriodAndPricesSharesAtTheLatestClose) {
  // 40 bars, the last at 2024-02-09 closing 250 (older ones 200, a rise too small for a reverse split);
  // a cross 5/25 needs 26.
  std::vector<std::string> closes(39, "200");
  closes.push_back("250");
  testing::add_raw_days(raw_db(), instrument, source, "2024-01-01", closes);
  json request = testing::run_request(instrument);
  request["position_sizing"] = {{"sizing_type", "FixedShares"}, {"fixed_shares", 4001}, {"fixed_amount", nullptr}};

  // Both sides are compared as parsed JSON, so key order and spacing do not matter here, while an
  // extra or missing finding does.
  EXPECT_EQ(report(request), json::parse(R"({"findings":[
      {"severity":"Warning","category":"data","message_key":"audit.lowDataCount","params":{"price_count":"40","min_bars":"26"}},
      {"severity":"Error","category":"sizing","message_key":"audit.cannotAfford","params":{"lot_size":"1","fixed_shares":"4001"}},
      {"severity":"Warning","category":"period","message_key":"audit.periodBeyondData","params":{"firstDay":"2024-01-01","lastDay":"2024-02-09"}}],
      "can_execute":false,"price_count":40})"));

  request["position_sizing"]["fixed_shares"] = 4000;  // 4000 x 250, exactly the cash of 1000000
  EXPECT_EQ(report(request)["can_execute"], true);

  request["to_date"] = "2024-02-08";  // the bar of 250 leaves the period: the last close is 200
  request["position_sizing"]["fixed_shares"] = 5001;
  json earlier = report(request);
  ASSERT_EQ(earlier["findings"].size(), 2u);  // ends within a day of the data: nothing beyond it
  EXPECT_EQ(earlier["price_count"], 39);
  EXPECT_EQ(earlier["findings"][0]["params"]["price_count"], "39");
  EXPECT_EQ(earlier["findings"][1]["message_key"], "audit.cannotAfford");
  // 5000 x 200 is exactly the cash, whereas at the stored but excluded close of 250 it would be
  // 1250000. This shows that the price comes from the period's last bar and not from the newest
  // one stored.
  request["position_sizing"]["fixed_shares"] = 5000;
  EXPECT_EQ(report(request)["can_execute"], true);
}

// A split of 10^20 is stored and rebuilt: the adjusted closes the run reads are far below any tick, and
// so is a close that rounds to zero; cash short of one lot is said too.
TEST_F(AuditCommand, ClosesNoRunCanTradeAtAndCashShortOfOneLot) {
  testing::add_raw_days(raw_db(), instrument, source, "2024-01-01", std::vector<std::string>(60, "200"));
  // The split takes effect after the last stored bar, so it rescales the whole series: 200 / 10^20
  // is the 0.000000000000000002 expected below.
  const json split = {{"instrument_id", instrument},
                      {"action_type", "split"},
                      {"effective_date", "2024-12-31"},
                      {"ratio", "100000000000000000000"},
                      {"cash_amount", nullptr}};
  ASSERT_NE(reply("add_corporate_action", json{{"request", split}}.dump()).substr(0, 8), "<failed:");
  json request = testing::run_request(instrument);
  // The sixtieth day from 2024-01-01 is 2024-02-29. Ending there keeps the period within the data,
  // and 60 bars are over 52, so only the finding under test remains.
  request["to_date"] = "2024-02-29";
  EXPECT_EQ(report(request)["findings"], json::parse(R"([{"severity":"Warning","category":"data",
      "message_key":"audit.pricesBelowTick","params":{"date":"2024-01-01","close":"0.000000000000000002",
      "count":"60","tick":"0.0001"}}])"));

  // A second instrument without the split keeps its closes at 2500, so only the cash check speaks:
  // a lot of 100 costs 250000 before costs, against 200000.
  const std::int64_t cheap = testing::add_instrument(raw_db(), "9984");
  testing::add_raw_days(raw_db(), cheap, source, "2024-01-01", std::vector<std::string>(60, "2500"));
  json short_of_a_lot = testing::run_request(cheap);
  short_of_a_lot["to_date"] = "2024-02-29";
  short_of_a_lot["lot_size"] = 100;
  short_of_a_lot["initial_cash"] = "200000";
  EXPECT_EQ(report(short_of_a_lot)["findings"], json::parse(R"([{"severity":"Warning","category":"sizing",
      "message_key":"audit.cashBelowOneLot","params":{"lot_size":"100","date":"2024-01-01","close":"2500",
      "initial_cash":"200000"}}])"));
}

TEST_F(AuditCommand, NoBarsIsInsufficientDataAndNeverCannotAfford) {
  // An id without stored bars is still audited and not refused. The huge share count shows that
  // nothing is priced when there is no close.
  json request = testing::run_request(instrument + 100);
  request["position_sizing"] = {
      {"sizing_type", "FixedShares"}, {"fixed_shares", 1000000000}, {"fixed_amount", nullptr}};
  EXPECT_EQ(report(request), json::parse(R"({"findings":[{"severity":"Error","category":"data",
      "message_key":"audit.insufficientData","params":{"price_count":"0","min_bars":"26"}}],"can_execute":false,
      "price_count":0})"));
}

// `count` weekdays from `first` (a Monday), one price-file line each of `line(date, i)`, under `header`.
std::string weekday_file(std::string_view header, std::string_view first, int count,
                         const std::function<std::string(const std::string&, int)>& line) {
  std::string text = std::string(header) + "\n";
  Date date = testing::day(first);
  for (int i = 0; i < count; date = testing::plus_days(date, 1)) {
    // ISO weekdays run from 1 for Monday to 7 for Sunday. The skip still advances the date but not
    // `i`, so `count` is the number of lines written, not of days passed.
    if (std::chrono::weekday{date.days}.iso_encoding() > 5) continue;
    text += line(format_date(date), i++) + "\n";
  }
  return text;
}

// Half a year of the US portal's file (a close around 100, its adjusted close 3 % lower), then the
// half year after it from a broker's file without adjusted closes.
std::string us_half_year() {
  // 130 weekdays are 26 full weeks, from Monday 2023-07-03 to Friday 2023-12-29. The broker's file
  // starts on the next weekday, 2024-01-01, so the two never share a day.
  return weekday_file(
      "Date,Open,High,Low,Close,Adj Close,Volume", "2023-07-03", 130, [](const std::string& date, int i) {
        const std::string close = std::to_string(100 + i % 7) + ".50";
        const std::string adjusted = std::to_string(97 + i % 7) + ".485000";
        return date + "," + close + "," + close + "," + close + "," + close + "," + adjusted + ",1200300";
      });
}
std::string broker_half_year() {
  return weekday_file("日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高", "2024-01-01", 130,
                      [](const std::string& date, int i) {
                        std::string slashed = date;
                        std::replace(slashed.begin(), slashed.end(), '-', '/');
                        // Closes of 101 to 105 carry on near the first file's 100.50 to 106.50, so
                        // the seam between the files does not look like a split.
                        const std::string close = std::to_string(101 + i % 5);
                        return slashed + "," + close + "," + close + "," + close + "," + close + ",0,0,0,0,800100";
                      });
}

// The findings of the closes a run reads and of the series it reads them from, through the command.
TEST_F(AuditCommand, ReportsSplitsInTheBarsARunReadsAndRawPricesForWantOfAdjustedOnes) {
  // 30 days around 11465, then 30 around 2311 from 2024-03-31: a 1:5 split.
  std::vector<std::string> split_closes;
  for (int i = 0; i < 60; ++i) {
    split_closes.push_back(std::to_string(i < 30 ? 11400 + 5 * (i % 14) : 2290 + 3 * (i % 8)));
  }
  // The two days around the jump are set by hand so that its ratio is known: 2311 / 11465, shown
  // as 0.20. Index 30 counted from 2024-03-01 is 2024-03-31.
  split_closes[29] = "11465";
  split_closes[30] = "2311";
  auto unregistered_split = [&](const std::string& code) {
    const std::int64_t id = testing::add_instrument(raw_db(), code);
    testing::add_raw_days(raw_db(), id, source, "2024-03-01", split_closes);
    return id;
  };
  auto registered_split = [&](const std::string& code) {
    const std::int64_t id = unregistered_split(code);
    const json action = {{"instrument_id", id},
                         {"action_type", "split"},
                         {"effective_date", "2024-03-31"},
                         {"ratio", "5"},
                         {"cash_amount", nullptr}};
    // EXPECT is used because the lambda returns a value, and gtest's ASSERT macros only work in
    // functions returning void.
    EXPECT_NE(reply("add_corporate_action", json{{"request", action}}.dump()).substr(0, 8), "<failed:");
    return id;
  };
  auto import = [&](const std::string& code, const std::string& file) {
    std::vector<int> bytes(file.begin(), file.end());
    // Where char is signed, the UTF-8 bytes of the Japanese header become negative ints; the mask
    // brings them back to 0 to 255, the range a byte list accepts.
    for (int& byte : bytes) byte &= 0xff;
    const std::string stored = reply("import_csv_file", json{{"fileBytes", bytes}, {"instrumentCode", code}}.dump());
    EXPECT_NE(stored.substr(0, 8), "<failed:") << stored;
    // A failed import gives the id 0 instead of an attempt to parse the failure text as JSON.
    return json::parse(stored.substr(0, 8) == "<failed:" ? "{}" : stored).value("instrument_id", std::int64_t{0});
  };
  auto us_history = [&](const std::string& code) { return import(code, us_half_year()); };
  auto topped_up = [&](const std::string& code) {
    const std::int64_t id = us_history(code);
    // The second file must land on the instrument the first one created, or the history would not
    // be one series with partly missing adjusted closes.
    EXPECT_EQ(import(code, broker_half_year()), id);
    return id;
  };

  // `store` puts the prices in the database under the code it is given and returns the
  // instrument's id; the audit then runs over `from` to `to`.
  struct Case {
    const char* what;
    std::function<std::int64_t(const std::string&)> store;
    const char* from;
    const char* to;
    const char* findings;
  };
  // The same stored data is audited over different periods to show that only bars inside the
  // period count. The split of 2024-03-31 vanishes from a period starting 2024-04-01, which holds
  // 29 bars. The topped-up history has adjusted closes for 130 of 260 days over the year, yet none
  // is reported missing for the second half alone.
  const Case cases[] = {
      {"an unregistered 1:5 split", unregistered_split, "2024-03-01", "2024-04-29",
       R"([{"severity":"Warning","category":"data","message_key":"audit.suspectedSplit","params":{"date":"2024-03-31",
           "previousDate":"2024-03-30","change":"0.20","kind":"split","wholeRatio":"5"}}])"},
      {"the split registered: the adjusted bars do not jump", registered_split, "2024-03-01", "2024-04-29", "[]"},
      {"the split outside the period", unregistered_split, "2024-04-01", "2024-05-31",
       R"([{"severity":"Warning","category":"data","message_key":"audit.lowDataCount","params":{"price_count":"29",
           "min_bars":"26"}},{"severity":"Warning","category":"period","message_key":"audit.periodBeyondData",
           "params":{"firstDay":"2024-03-01","lastDay":"2024-04-29"}}])"},
      {"a US history topped up without adjusted closes", topped_up, "2023-07-01", "2024-06-30",
       R"([{"severity":"Warning","category":"data","message_key":"audit.partialAdjustedCoverage",
           "params":{"coveredDays":"130","rawDays":"260"}}])"},
      {"the top-up's period alone: its copies cover it whole", topped_up, "2024-01-01", "2024-06-30", "[]"},
      {"the US history alone: a year on half a year of prices", us_history, "2023-07-01", "2024-06-30",
       R"([{"severity":"Warning","category":"period","message_key":"audit.periodBeyondData",
           "params":{"firstDay":"2023-07-03","lastDay":"2023-12-29"}}])"},
  };
  // A new code for each case gives it an instrument of its own, so cases that share a `store`
  // function do not add to each other's prices.
  int next_code = 1000;
  for (const Case& c : cases) {
    json request = testing::run_request(c.store(std::to_string(++next_code)));
    request["from_date"] = c.from;
    request["to_date"] = c.to;
    const json audited = report(request);
    // value() with a default is used because operator[] on a const json object is undefined for a
    // missing key, and a refused audit leaves the object empty.
    EXPECT_EQ(audited.value("findings", json()), json::parse(c.findings)) << c.what;
    EXPECT_EQ(audited.value("can_execute", false), true) << c.what;
  }
}

// Requests that break the rules are answered with the check's own message as a JSON string, not
// with a report. Equal dates, for example, are refused here, whereas run_audit_checks itself stays
// silent on dates out of order.
TEST_F(AuditCommand, RepliesTheRequestChecksUnchangedAndWritesNothing) {
  json four = testing::run_request(instrument);
  // Three more strategies beside the one in the request make four, one over the limit.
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
  // Counted after three refusals and one accepted audit, so neither outcome may leave a stored
  // backtest behind.
  EXPECT_EQ(testing::query_text(raw_db(), "SELECT count(*) FROM backtests"), "0");
}

}  // namespace
}  // namespace kelvatro
