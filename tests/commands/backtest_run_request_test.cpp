// The checks a run definition passes before it is stored: the dates, their order and the strategy count;
// the name, cash and exit-level checks in their order; the values of the new row with its JSON texts;
// the fewest bars of a composition; and the engine configuration's defaults.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "backtest_run_fixture.h"
#include "commands/backtest/run_request.h"
#include "core/json_document.h"
#include "engine/request_json.h"

namespace kelvatro {
namespace {

using testing::run_request;

// The value is dumped to text and read by the program's own JSON reader, so a test request meets
// the same decoding rules as other JSON text. A failed decode is recorded with EXPECT, which lets
// a helper that returns a value go on, and a default request is returned.
RunBacktestRequest decode(const nlohmann::json& value) {
  auto document = parse_json_bytes(value.dump());
  EXPECT_TRUE(document.has_value());
  auto request = deserialize_run_backtest_request(root_view(*document));
  EXPECT_TRUE(request.has_value()) << (request ? "" : request.error());
  return request.value_or(RunBacktestRequest{});
}

// The request of the fixture with one top-level key replaced.
RunBacktestRequest with(const char* key, nlohmann::json value) {
  nlohmann::json request = run_request(1);
  // Indexing adds the key when the fixture's request lacks it, and a null value stays in the JSON
  // as null instead of removing the key. That is how the cases below ask for an unset lot size or
  // stop level.
  request[key] = std::move(value);
  return decode(request);
}

nlohmann::json strategies(int count) {
  // Starting from an explicit array matters for a count of 0: the text then holds [] and the
  // request decodes with no strategies, where a default json value would be written as null.
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) list.push_back({{"type", "BuyAndHold"}});
  return {{"strategies", list}, {"combining_mode", "Majority"}};
}

// "ok" or the refusal text.
std::string validation(const RunBacktestRequest& request) {
  auto period = validate_run_request(request);
  return period ? "ok " + format_date(period->from) + " " + format_date(period->to) : period.error();
}

TEST(ValidateRunRequest, DatesOrderAndStrategyCount) {
  auto dated = [](const char* from, const char* to) {
    RunBacktestRequest request = decode(run_request(1));
    request.from_date = from;
    request.to_date = to;
    return request;
  };
  struct Case {
    RunBacktestRequest request;
    std::string expected;
  };
  // Both dates are parsed before they are compared, and the first bad one, from_date first, gives
  // the message: 2024-01-01x with bad reports only the former. The comparison is on dates, not
  // text: 2024-1-5 sorts after 2024-01-06 as a string, yet passes. It is strict, so a period of
  // equal dates is refused, and its message shows the dates padded. The strategy count accepts 3
  // and refuses 0 and 4.
  const Case cases[] = {
      {dated("2024-01-01", "2024-12-31"), "ok 2024-01-01 2024-12-31"},
      {dated("2024-1-5", "2024-01-06"), "ok 2024-01-05 2024-01-06"},
      {dated("2024-02-30", "2024-12-31"), "Invalid date '2024-02-30': no possible date and time matching input"},
      {dated("2024-01", "2024-12-31"), "Invalid date '2024-01': premature end of input"},
      {dated("2024-01-01", "2024/12/31"), "Invalid date '2024/12/31': input contains invalid characters"},
      {dated("2024-01-01x", "bad"), "Invalid date '2024-01-01x': trailing input"},
      {dated("2024-13-01", "2024-12-31"), "Invalid date '2024-13-01': input is out of range"},
      {dated("2024-05-01", "2024-05-01"), "from_date (2024-05-01) must be before to_date (2024-05-01)"},
      {dated("2024-5-2", "2024-05-01"), "from_date (2024-05-02) must be before to_date (2024-05-01)"},
      {dated("2024-05-01", "2024-05-02x"), "Invalid date '2024-05-02x': trailing input"},
      {with("strategy_composition", strategies(0)), "Strategy composition requires 1-3 strategies, got 0"},
      {with("strategy_composition", strategies(3)), "ok 2024-01-01 2024-12-31"},
      {with("strategy_composition", strategies(4)), "Strategy composition requires 1-3 strategies, got 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validation(c.request), c.expected) << c.request.from_date << " " << c.request.to_date;
  }
}

TEST(ValidateRunRequest, DatesAreCheckedBeforeTheStrategyCount) {
  RunBacktestRequest request = with("strategy_composition", strategies(0));
  request.to_date = request.from_date;
  EXPECT_EQ(validation(request), "from_date (2024-01-01) must be before to_date (2024-01-01)");
}

// "ok" or the refusal text.
std::string building(const RunBacktestRequest& request) {
  auto row = build_new_backtest(request, {Date::from_ymd(2024, 1, 1), Date::from_ymd(2024, 12, 31)});
  if (row) return "ok";
  EXPECT_EQ(row.error().kind, AppErrorKind::Conversion);
  return row.error().text;
}

TEST(BuildNewBacktest, ChecksInOrder) {
  const std::string hundred(100, 'a');
  std::string hundred_kana;
  // This character takes three bytes in UTF-8, so the string is 100 characters but 300 bytes long.
  // It passes the name check only if the limit counts characters.
  for (int i = 0; i < 100; ++i) hundred_kana += "あ";
  struct Case {
    RunBacktestRequest request;
    std::string expected;
  };
  // These three requests each break more than one rule, so the message tells which check runs
  // first: name, then cash, then take-profit, then stop-loss.
  RunBacktestRequest everything_wrong = with("name", "   ");
  everything_wrong.initial_cash = Decimal{};
  everything_wrong.take_profit_pct = Decimal{};
  RunBacktestRequest cash_and_exits = with("initial_cash", "0");
  cash_and_exits.stop_loss_pct = testing::dec("-0.1");
  RunBacktestRequest both_exits = with("take_profit_pct", "0");
  both_exits.stop_loss_pct = Decimal{};
  // The name is trimmed before it is measured, and the ideographic space U+3000 counts as blank: a
  // space, 100 letters and U+3000 make 102 characters yet pass. Zero is refused for cash and exit
  // levels in any scale, 0.00 included, while a null exit level is not checked. A stop of 1.5
  // passes, so the level is not held to 1 or less.
  const Case cases[] = {
      {with("name", "   "), "Name must not be empty"},
      {with("name", "\u3000\t\n"), "Name must not be empty"},
      {with("name", hundred), "ok"},
      {with("name", " " + hundred + "\u3000"), "ok"},
      {with("name", hundred + "b"), "Name exceeds maximum length of 100 characters"},
      {with("name", hundred_kana), "ok"},
      {with("name", hundred_kana + "あ"), "Name exceeds maximum length of 100 characters"},
      {everything_wrong, "Name must not be empty"},
      {with("initial_cash", "0"), "initial_cash must be positive"},
      {with("initial_cash", "-1"), "initial_cash must be positive"},
      {with("initial_cash", "0.01"), "ok"},
      {cash_and_exits, "initial_cash must be positive"},
      {with("take_profit_pct", "0"), "take_profit_pct must be positive"},
      {with("take_profit_pct", "-0.05"), "take_profit_pct must be positive"},
      {both_exits, "take_profit_pct must be positive"},
      {with("stop_loss_pct", "0.00"), "stop_loss_pct must be positive"},
      {with("stop_loss_pct", "1.5"), "ok"},
      {with("stop_loss_pct", nullptr), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(building(c.request), c.expected) << c.request.name;
}

TEST(BuildNewBacktest, RowValuesAndJsonTexts) {
  nlohmann::json json = run_request(7);
  json["name"] = "\u3000 My run  ";
  json["take_profit_pct"] = "0.050";
  json["order_type"] = {{"type", "Limit"}, {"offset_pct", "0.0050"}};
  json["lot_size"] = 100;
  json["allow_short"] = true;
  json["position_sizing"] = {{"sizing_type", "FixedAmount"}, {"fixed_amount", "500000.00"}};
  // The period passed here differs from the fixture's 2024-01-01 to 2024-12-31, so the two date
  // checks below prove that the row takes its dates from this argument rather than from the
  // request's strings.
  auto row = build_new_backtest(decode(json), {Date::from_ymd(2024, 1, 2), Date::from_ymd(2024, 6, 28)});
  ASSERT_TRUE(row.has_value()) << row.error().text;
  EXPECT_EQ(row->name, "My run");
  EXPECT_EQ(row->instrument_id, 7);
  EXPECT_EQ(format_date(row->from_date), "2024-01-02");
  EXPECT_EQ(format_date(row->to_date), "2024-06-28");
  EXPECT_EQ(row->strategy_type, StrategyType::MovingAverageCross);
  // Compared as exact text, so the key order and the digits as written are part of what is
  // checked. Trailing zeros survive in the rate 0.0010, the amount 500000.00 and the offset
  // 0.0050; a change of number formatting would break these checks.
  EXPECT_EQ(
      row->params_json,
      R"({"strategies":[{"type":"MovingAverageCross","short_period":5,"long_period":25}],"combining_mode":"Any"})");
  EXPECT_EQ(to_string(row->initial_cash), "1000000");
  EXPECT_EQ(row->commission_json, R"({"rate":"0.0010","minimum":"0"})");
  EXPECT_EQ(row->slippage_json, R"({"rate":"0.001"})");
  EXPECT_EQ(row->engine_version, "1.0.0");
  EXPECT_EQ(row->lot_size, 100);
  EXPECT_EQ(row->order_validity_days, 1);
  EXPECT_EQ(row->tags, "");
  EXPECT_EQ(row->memo, "");
  EXPECT_EQ(row->position_sizing_json,
            R"({"sizing_type":"FixedAmount","fixed_shares":null,"fixed_amount":"500000.00"})");
  EXPECT_EQ(to_string(row->take_profit_pct.value_or(Decimal{})), "0.050");
  EXPECT_EQ(row->stop_loss_pct, std::nullopt);
  EXPECT_EQ(row->order_type_json, std::optional<std::string>(R"({"type":"Limit","offset_pct":"0.0050"})"));
  EXPECT_TRUE(row->allow_short);
}

TEST(BuildNewBacktest, DefaultsAndCombinedRuns) {
  struct Case {
    const char* key;
    nlohmann::json value;
    std::int64_t lot_size;
    std::int64_t order_validity_days;
    std::optional<std::string> order_type_json;
    StrategyType strategy_type;
  };
  // Only a missing value takes the default of 1; an explicit 0 is kept as 0. A Market order leaves
  // the order type column empty, just as a request without an order type does. One strategy gives
  // the row its own type, while two give Combined even when both are BuyAndHold.
  const Case cases[] = {
      {"lot_size", nullptr, 1, 1, std::nullopt, StrategyType::MovingAverageCross},
      {"lot_size", 0, 0, 1, std::nullopt, StrategyType::MovingAverageCross},
      {"order_validity_days", 0, 1, 0, std::nullopt, StrategyType::MovingAverageCross},
      {"order_type", {{"type", "Market"}}, 1, 1, std::nullopt, StrategyType::MovingAverageCross},
      {"order_type",
       {{"type", "Stop"}, {"offset_pct", "0.01"}},
       1,
       1,
       R"({"type":"Stop","offset_pct":"0.01"})",
       StrategyType::MovingAverageCross},
      {"strategy_composition", strategies(1), 1, 1, std::nullopt, StrategyType::BuyAndHold},
      {"strategy_composition", strategies(2), 1, 1, std::nullopt, StrategyType::Combined},
  };
  for (const Case& c : cases) {
    auto row = build_new_backtest(with(c.key, c.value), {Date::from_ymd(2024, 1, 1), Date::from_ymd(2024, 2, 1)});
    ASSERT_TRUE(row.has_value()) << c.key;
    EXPECT_EQ(row->lot_size, c.lot_size) << c.key << " " << c.value;
    EXPECT_EQ(row->order_validity_days, c.order_validity_days) << c.key << " " << c.value;
    EXPECT_EQ(row->order_type_json, c.order_type_json) << c.key << " " << c.value;
    EXPECT_EQ(row->strategy_type, c.strategy_type) << c.key << " " << c.value;
  }
}

TEST(RequiredBars, LargestNeedOfTheComposition) {
  struct Case {
    std::vector<StrategyParams> strategies;
    std::uint64_t expected;
  };
  // Each need follows from the periods: 26 bars for a 25-day average, 32 for an RSI of 30, and the
  // last two periods plus one for MACD, 26 + 9 + 1 = 36. For Breakout the larger period counts
  // whichever place it is in, and the 30 of PeriodicBuy does not raise its need above 2. These
  // counts are lower than the warm-up advice, which asks 87 bars for the same MACD.
  const Case cases[] = {
      {{}, 1},
      {{MovingAverageCrossParams{5, 25}}, 26},
      {{MovingAverageCrossParams{5, 25}, RsiReversalParams{14, {}, {}}}, 26},
      {{RsiReversalParams{30, {}, {}}, MovingAverageCrossParams{5, 25}}, 32},
      {{MacdParams{12, 26, 9}}, 36},
      {{BreakoutParams{20, 10}}, 21},
      {{BreakoutParams{10, 20}}, 21},
      {{BollingerBandsParams{20, {}}}, 21},
      {{DeviationRateParams{25, {}, {}}}, 26},
      {{DonchianBreakoutParams{55}}, 56},
      {{BuyAndHoldParams{}}, 2},
      {{PeriodicBuyParams{30}}, 2},
      {{StochasticParams{14, 3, {}, {}}}, 18},
      // Computed in 64 bits: the sum of two large periods does not wrap.
      {{MacdParams{1, 4'000'000'000u, 4'000'000'000u}}, 8'000'000'001ull},
  };
  for (const Case& c : cases) EXPECT_EQ(required_bars(c.strategies), c.expected) << c.strategies.size();
}

TEST(BuildEngineConfig, RequestValuesWithLotAndValidityDefaults) {
  RunBacktestRequest request = with("stop_loss_pct", "0.1");
  EngineConfig config = build_engine_config(request, 42);
  EXPECT_EQ(config.backtest_id, 42);
  EXPECT_EQ(config.instrument_id, 1);
  EXPECT_EQ(config.strategy_composition, request.strategy_composition);
  EXPECT_EQ(config.lot_size, 1u);
  EXPECT_EQ(config.order_validity_days, 1u);
  EXPECT_EQ(config.stop_loss_pct, request.stop_loss_pct);
  EXPECT_EQ(config.take_profit_pct, std::nullopt);
  EXPECT_EQ(config.order_type.kind, OrderTypeKind::Market);

  request.lot_size = 0;
  request.order_validity_days = 0;
  // The zeros pass into the engine configuration unchanged, as they do into the stored row, so the
  // run and its record agree on lot size and validity.
  config = build_engine_config(request, 42);
  EXPECT_EQ(config.lot_size, 0u);
  EXPECT_EQ(config.order_validity_days, 0u);
}

}  // namespace
}  // namespace kelvatro
