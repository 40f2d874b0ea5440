// Reading the backtest request: the failure message of each shape (first bad value in key order, then the
// first missing field in field order), the defaults, the decimal forms; and the stored JSON texts byte
// for byte, which must read back as the same parts.
#include "engine/request_json.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/checked_values.h"

namespace kelvatro {
namespace {

// The nine required keys.
constexpr const char* kMinimal = R"({"name":"run","instrument_id":7,"from_date":"2020-01-01","to_date":"2020-12-31",
  "strategy_composition":{"strategies":[{"type":"BuyAndHold"}],"combining_mode":"Unanimous"},
  "initial_cash":"1000000","position_sizing":{"sizing_type":"AllIn"},
  "commission":{"rate":"0.001","minimum":"0"},"slippage":{"rate":"0.001"}})";

// Parses a fresh object for each call, so a test can change its copy without affecting another
// test.
nlohmann::json minimal() { return nlohmann::json::parse(kMinimal); }

// Goes through the same two steps for each test: bytes to document, then document to request. The
// input must be well-formed JSON; a syntax error is reported here with the text, so the messages
// the tests compare come from the second step only. The check is EXPECT_TRUE because googletest's
// ASSERT macros return void and cannot stand in a function that returns a value.
JsonRead<RunBacktestRequest> read_text(const std::string& text) {
  auto document = parse_json_bytes(text);
  EXPECT_TRUE(document) << text;
  return deserialize_run_backtest_request(root_view(*document));
}

// Dumps the value back to text instead of reading it directly, so edited objects take the same
// path as literal texts.
JsonRead<RunBacktestRequest> read_json(const nlohmann::json& value) { return read_text(value.dump()); }

// The minimal request with the given top-level keys replaced (or removed when the value text is empty).
std::string with(std::initializer_list<std::pair<const char*, const char*>> changes) {
  nlohmann::json value = minimal();
  for (const auto& [key, text] : changes) {
    // Erasing a key and setting it to null are different cases. An erased `allow_short` takes its
    // default, while the text "null" stays in the request as a JSON null and is refused as not a
    // boolean.
    if (std::string(text).empty()) {
      value.erase(key);
    } else {
      // The text is itself JSON, so a string value needs its own quotes: "\"x\"" is a string,
      // while a bare x would make parse throw. Unquoted fractions become doubles here, so 1.50 is
      // dumped as 1.5, while a quoted "1.50" keeps its digits.
      value[key] = nlohmann::json::parse(text);
    }
  }
  // nlohmann::json keeps object keys sorted, so the reader gets them in ascending order whatever
  // the order of the changes in the list.
  return value.dump();
}

// Puts one strategy text, unchecked, into a composition that is otherwise valid, so a failure can
// only come from that strategy. The joined string is a temporary, but it lives until the end of
// the full return expression, so the pointer from c_str() stays valid while `with` parses it.
std::string with_strategy(const char* strategy) {
  return with(
      {{"strategy_composition", (std::string(R"({"combining_mode":"Any","strategies":[)") + strategy + "]}").c_str()}});
}

// The input is owned because `with` returns a temporary string. The message is only a pointer, so
// what it points to must outlive the table: a literal, or a string declared before it such as
// `unknown_strategy`.
struct FailureCase {
  std::string input;
  const char* message;
};

// The tail of the unknown-variant message, compared character for character, so the names, their
// order, the backquotes and the commas all count.
const char* const kStrategyList =
    "one of `MovingAverageCross`, `Breakout`, `RsiReversal`, `BollingerBands`, `DeviationRate`, `BuyAndHold`, "
    "`PeriodicBuy`, `Macd`, `Stochastic`, `DonchianBreakout`";

TEST(ReadRequest, FailureMessages) {
  const std::string unknown_strategy = std::string("unknown variant `Foo`, expected ") + kStrategyList;
  // Range cases sit one past the limit: 4294967296 is 2^32 for a u32 and 9223372036854775808 is
  // 2^63 for an i64. They give "invalid value", while a wrong kind, such as 100.0 for a u32, gives
  // "invalid type". In array forms of tagged types the tag is not counted: ["Macd",12,26] has
  // length 2 of 3 and ["PeriodicBuy"] length 0 of 1. PositionSizing has no such tag, so ["AllIn"]
  // has length 1 of 3.
  const FailureCase cases[] = {
      // Missing fields in field order; a bad value anywhere wins over a missing one.
      {with({{"name", ""}, {"instrument_id", ""}}), "missing field `name`"},
      {with({{"slippage", ""}}), "missing field `slippage`"},
      {with({{"name", ""}, {"allow_short", "1"}}), "invalid type: integer `1`, expected a boolean"},
      // Bad values in ascending key order.
      {with({{"commission", "5"}, {"slippage", "true"}}),
       "invalid type: integer `5`, expected struct CommissionConfig"},
      {with({{"benchmark_instrument_id", "\"x\""}, {"commission", "5"}}), "invalid type: string \"x\", expected i64"},
      {with({{"allow_short", "null"}}), "invalid type: null, expected a boolean"},
      {with({{"order_type", "null"}}), "invalid type: null, expected internally tagged enum OrderType"},
      {with({{"name", "5"}}), "invalid type: integer `5`, expected a string"},
      {with({{"instrument_id", "9223372036854775808"}}), "invalid value: integer `9223372036854775808`, expected i64"},
      {with({{"lot_size", "-1"}}), "invalid value: integer `-1`, expected u32"},
      {with({{"lot_size", "4294967296"}}), "invalid value: integer `4294967296`, expected u32"},
      {with({{"lot_size", "100.0"}}), "invalid type: floating point `100.0`, expected u32"},
      {with({{"order_validity_days", "\"1\""}}), "invalid type: string \"1\", expected u32"},
      {with({{"initial_cash", "\"abc\""}}),
       "invalid value: string \"abc\", expected a Decimal type representing a fixed-point number"},
      {with({{"initial_cash", "null"}}),
       "invalid type: null, expected a Decimal type representing a fixed-point number"},
      {with({{"initial_cash", "\"1e29\""}}),
       "invalid value: string \"1e29\", expected a Decimal type representing a fixed-point number"},
      {with({{"take_profit_pct", "[1]"}}),
       "invalid type: sequence, expected a Decimal type representing a fixed-point number"},
      // Strategies.
      {with_strategy(R"({"type":"Macd","fast_period":12,"slow_period":26})"), "missing field `signal_period`"},
      {with_strategy(R"({"type":"Foo"})"), unknown_strategy.c_str()},
      {with_strategy(R"({"period":14})"), "missing field `type`"},
      {with_strategy(R"({"type":5})"), "invalid type: integer `5`, expected variant identifier"},
      {with_strategy(R"("Macd")"), "invalid type: string \"Macd\", expected internally tagged enum StrategyParams"},
      {with_strategy(R"({"type":"RsiReversal","period":"14","oversold":30,"overbought":70})"),
       "invalid type: string \"14\", expected u32"},
      {with_strategy(R"(["Macd",12,26])"),
       "invalid length 2, expected struct variant StrategyParams::Macd with 3 elements"},
      {with_strategy(R"(["PeriodicBuy"])"),
       "invalid length 0, expected struct variant StrategyParams::PeriodicBuy with 1 element"},
      {with_strategy("[]"), "missing field `type`"},
      {with({{"strategy_composition", R"({"strategies":{},"combining_mode":"Any"})"}}),
       "invalid type: map, expected a sequence"},
      {with({{"strategy_composition", R"({"strategies":[]})"}}), "missing field `combining_mode`"},
      {with({{"strategy_composition", "[]"}}), "invalid length 0, expected struct StrategyComposition with 2 elements"},
      // Plain enumerations.
      {with({{"strategy_composition", R"({"strategies":[],"combining_mode":"majority"})"}}),
       "unknown variant `majority`, expected one of `Unanimous`, `Majority`, `Any`"},
      {with({{"strategy_composition", R"({"strategies":[],"combining_mode":{}})"}}),
       "invalid value: map, expected map with a single key"},
      {with({{"strategy_composition", R"({"strategies":[],"combining_mode":{"Any":1}})"}}),
       "invalid type: integer `1`, expected unit"},
      {with({{"strategy_composition", R"({"strategies":[],"combining_mode":2})"}}),
       "invalid type: integer `2`, expected string or map"},
      {with({{"position_sizing", R"({"sizing_type":"Fixed"})"}}),
       "unknown variant `Fixed`, expected one of `AllIn`, `FixedShares`, `FixedAmount`"},
      {with({{"position_sizing", R"(["AllIn"])"}}), "invalid length 1, expected struct PositionSizing with 3 elements"},
      // Order types and the small records.
      {with({{"order_type", R"({"type":"Limit"})"}}), "missing field `offset_pct`"},
      {with({{"order_type", R"({"type":"market"})"}}),
       "unknown variant `market`, expected one of `Market`, `Limit`, `Stop`"},
      {with({{"order_type", R"(["Stop"])"}}),
       "invalid length 0, expected struct variant OrderType::Stop with 1 element"},
      {with({{"slippage", "[]"}}), "invalid length 0, expected struct SlippageConfig with 1 element"},
      {with({{"commission", R"({"rate":"0.001"})"}}), "missing field `minimum`"},
      {with({{"position_sizing", "\"AllIn\""}}), "invalid type: string \"AllIn\", expected struct PositionSizing"},
      // The whole request.
      {"\"x\"", "invalid type: string \"x\", expected struct RunBacktestRequest"},
      {R"(["a",1,"2020-01-01","2020-12-31",{"strategies":[],"combining_mode":"Any"}])",
       "invalid length 5, expected struct RunBacktestRequest with 16 elements"},
  };
  for (const FailureCase& c : cases) {
    auto read = read_text(c.input);
    // Stops before error() is used on a read that succeeded; the streamed input tells which row of
    // the table failed.
    ASSERT_FALSE(read) << c.input;
    EXPECT_EQ(read.error(), c.message) << c.input;
  }
}

// The request has 16 fields, so seven may be left out. Each of the seven is checked below:
// `allow_short` becomes false, the order type Market, and the other five stay empty.
TEST(ReadRequest, NineKeysTakeTheDefaults) {
  auto r = read_text(kMinimal);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "run");
  EXPECT_EQ(r->instrument_id, 7);
  EXPECT_EQ(r->from_date, "2020-01-01");
  ASSERT_EQ(r->strategy_composition.strategies.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<BuyAndHoldParams>(r->strategy_composition.strategies[0]));
  EXPECT_EQ(to_string(r->initial_cash), "1000000");
  EXPECT_FALSE(r->allow_short);
  EXPECT_FALSE(r->take_profit_pct);
  EXPECT_FALSE(r->stop_loss_pct);
  EXPECT_EQ(r->order_type.kind, OrderTypeKind::Market);
  EXPECT_FALSE(r->lot_size);
  EXPECT_FALSE(r->order_validity_days);
  EXPECT_FALSE(r->benchmark_instrument_id);
}

// Only five of the optional keys accept null. `allow_short` and `order_type` have defaults too,
// but a null there is a type error, as the failure table shows.
TEST(ReadRequest, NullOptionalsAreAbsentAndZeroIsPresent) {
  auto nulls = read_text(with({{"take_profit_pct", "null"},
                               {"stop_loss_pct", "null"},
                               {"lot_size", "null"},
                               {"order_validity_days", "null"},
                               {"benchmark_instrument_id", "null"}}));
  ASSERT_TRUE(nulls) << nulls.error();
  // Compares whole requests, so a null that disturbed some other field would show as well.
  EXPECT_EQ(*nulls, *read_text(kMinimal));
  auto zero = read_text(with({{"lot_size", "0"}, {"order_validity_days", "0"}}));
  ASSERT_TRUE(zero) << zero.error();
  // An empty optional does not compare equal to 0u, so this also proves that the value is present:
  // a given zero must not turn into "not given".
  EXPECT_EQ(zero->lot_size, 0u);
  EXPECT_EQ(zero->order_validity_days, 0u);
}

// Sets each of the seven optional fields to something other than its default, and mixes the
// accepted spellings: quoted and bare decimals, a negative id, and an enumeration written as a
// one-entry object.
TEST(ReadRequest, EveryFieldGiven) {
  auto r = read_text(with({{"allow_short", "true"},
                           {"take_profit_pct", "\"0.10\""},
                           {"stop_loss_pct", "0.05"},
                           {"order_type", R"({"type":"Stop","offset_pct":"0.002"})"},
                           {"lot_size", "100"},
                           {"order_validity_days", "3"},
                           {"benchmark_instrument_id", "-2"},
                           {"position_sizing", R"({"sizing_type":{"FixedAmount":null},"fixed_amount":500000})"}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->allow_short);
  EXPECT_EQ(to_string(*r->take_profit_pct), "0.10");
  EXPECT_EQ(to_string(*r->stop_loss_pct), "0.05");
  EXPECT_EQ(r->order_type.kind, OrderTypeKind::Stop);
  EXPECT_EQ(to_string(r->order_type.offset_pct), "0.002");
  EXPECT_EQ(r->lot_size, 100u);
  EXPECT_EQ(r->order_validity_days, 3u);
  EXPECT_EQ(r->benchmark_instrument_id, -2);
  EXPECT_EQ(r->position_sizing.sizing_type, SizingType::FixedAmount);
  // `fixed_shares` was left out of the object, which reads as empty just as an explicit null does.
  EXPECT_FALSE(r->position_sizing.fixed_shares);
  EXPECT_EQ(to_string(*r->position_sizing.fixed_amount), "500000");
}

TEST(ReadRequest, ExtraKeysAreIgnoredEverywhere) {
  nlohmann::json value = minimal();
  value["colour"] = "blue";
  // If case were ignored, the integer 5 would be taken for the name and the read would fail.
  value["Name"] = 5;  // keys are case-sensitive: not `name`
  value["position_sizing"]["fixed_everything"] = true;
  // `period` is a real key of other strategies but means nothing to BuyAndHold, so it must be
  // passed over there, while DonchianBreakout still picks up its own 20 beside the unknown `x`.
  value["strategy_composition"]["strategies"] =
      nlohmann::json::parse(R"([{"type":"BuyAndHold","period":14},{"type":"DonchianBreakout","period":20,"x":[]}])");
  auto r = read_json(value);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->strategy_composition.strategies.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<BuyAndHoldParams>(r->strategy_composition.strategies[0]));
  EXPECT_EQ(std::get<DonchianBreakoutParams>(r->strategy_composition.strategies[1]).period, 20u);
}

TEST(ReadRequest, DecimalForms) {
  // A quoted decimal keeps its written scale, and an exponent shifts it. "1.50e1" has two decimals
  // less one, giving 15.0; "1.5e-3" has one plus three, giving 0.0015; "1.5e3" would need a
  // negative scale, so zeros are filled in and it reads 1500. The bare 1.50 has already lost its
  // last zero as a double in `with`, hence 1.5.
  const std::pair<const char*, const char*> cases[] = {
      {"\"0.05\"", "0.05"},   {"0.05", "0.05"},      {"\"5e-2\"", "0.05"},  {"\"1.50\"", "1.50"},
      {"1.50", "1.5"},        {"100", "100"},        {"1e-7", "0.0000001"}, {"\"1.5e-3\"", "0.0015"},
      {"\"1.50e1\"", "15.0"}, {"\"1.5e3\"", "1500"}, {"-0.25", "-0.25"},    {"\"-3\"", "-3"},
  };
  for (const auto& [json, text] : cases) {
    auto r = read_text(with({{"initial_cash", json}}));
    ASSERT_TRUE(r) << json << ": " << r.error();
    EXPECT_EQ(to_string(r->initial_cash), text) << json;
  }
}

// The value beside the variant's name must be null; {"Any":1} is refused in the failure table. The
// empty strategy list shows that the reader sets no minimum number of strategies.
TEST(ReadRequest, PlainEnumerationAsOneEntryObject) {
  auto r = read_text(with({{"strategy_composition", R"({"strategies":[],"combining_mode":{"Majority":null}})"}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->strategy_composition.combining_mode, CombiningMode::Majority);
  EXPECT_TRUE(r->strategy_composition.strategies.empty());
}

TEST(ReadRequest, ArrayForms) {
  // The nine required fields in field order, with the closing bracket left off so that each read
  // below can end the array at a different length. The sizing array spells out both nulls because
  // its array form needs all three elements, although the object form may omit them.
  const std::string nine =
      R"(["run",7,"2020-01-01","2020-12-31",[[["MovingAverageCross",5,25]],"Majority"],"1000000",["AllIn",null,null],)"
      R"(["0.001","0"],["0.001"])";
  // Nine elements are enough, and the seven after them take their defaults; the five-element array
  // in the failure table stops inside the required part and fails.
  auto r = read_text(nine + "]");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->strategy_composition.combining_mode, CombiningMode::Majority);
  EXPECT_EQ(std::get<MovingAverageCrossParams>(r->strategy_composition.strategies.at(0)),
            (MovingAverageCrossParams{5, 25}));
  EXPECT_FALSE(r->allow_short);
  EXPECT_EQ(r->order_type.kind, OrderTypeKind::Market);

  // Seven more elements make exactly 16: `allow_short`, take profit, stop loss, order type, lot
  // size, validity days and benchmark id. The null in third place leaves the stop loss empty.
  auto full = read_text(nine + R"(,true,"0.1",null,["Limit","0.01"],100,2,3])");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->order_type, (OrderType{OrderTypeKind::Limit, testing::dec("0.01")}));
  EXPECT_EQ(full->benchmark_instrument_id, 3);

  // One element too many is an error, unlike an unknown key in an object, and the message gives
  // the full length, 17.
  auto long_array = read_text(nine + R"(,true,"0.1",null,["Limit","0.01"],100,2,3,4])");
  ASSERT_FALSE(long_array);
  EXPECT_EQ(long_array.error(), "invalid length 17, expected fewer elements in array");
}

// ---- Writers ---------------------------------------------------------------------------------------------

using testing::dec;

TEST(WriteRequestParts, Texts) {
  // Periods are written as bare integers but decimals as quoted strings, which is what lets their
  // scale survive a later read.
  const StrategyComposition example{{MovingAverageCrossParams{5, 25}, RsiReversalParams{14, dec("30"), dec("70")}},
                                    CombiningMode::Majority};
  EXPECT_EQ(params_json(example),
            R"({"strategies":[{"type":"MovingAverageCross","short_period":5,"long_period":25},)"
            R"({"type":"RsiReversal","period":14,"oversold":"30","overbought":"70"}],"combining_mode":"Majority"})");

  // With the two strategies above, these rows cover all ten names of `kStrategyList`. Keys are
  // compared in written order, with `type` first, and 4294967295 is the largest u32.
  const std::pair<StrategyParams, const char*> strategies[] = {
      {BreakoutParams{20, 10}, R"({"type":"Breakout","entry_period":20,"exit_period":10})"},
      {BollingerBandsParams{20, dec("2.0")}, R"({"type":"BollingerBands","period":20,"std_dev_multiplier":"2.0"})"},
      {DeviationRateParams{25, dec("-5"), dec("5.5")},
       R"({"type":"DeviationRate","period":25,"buy_threshold":"-5","sell_threshold":"5.5"})"},
      {BuyAndHoldParams{}, R"({"type":"BuyAndHold"})"},
      {PeriodicBuyParams{20}, R"({"type":"PeriodicBuy","interval_days":20})"},
      {MacdParams{12, 26, 9}, R"({"type":"Macd","fast_period":12,"slow_period":26,"signal_period":9})"},
      {StochasticParams{14, 3, dec("20"), dec("80")},
       R"({"type":"Stochastic","k_period":14,"d_period":3,"oversold":"20","overbought":"80"})"},
      {DonchianBreakoutParams{4294967295u}, R"({"type":"DonchianBreakout","period":4294967295})"},
  };
  for (const auto& [params, text] : strategies) {
    std::string out;
    write_strategy_params(out, params);
    EXPECT_EQ(out, text);
  }

  EXPECT_EQ(commission_json({dec("0.001"), dec("0")}), R"({"rate":"0.001","minimum":"0"})");
  // The writer neither trims zeros nor checks the sign: 0.0010 keeps four decimals and a negative
  // minimum is written as it stands.
  EXPECT_EQ(commission_json({dec("0.0010"), dec("-1.5")}), R"({"rate":"0.0010","minimum":"-1.5"})");
  EXPECT_EQ(slippage_json({dec("0.001")}), R"({"rate":"0.001"})");

  // Ties the default-constructed sizing to the constant, and the next check ties the constant to
  // its literal text, so the two cannot change together unnoticed.
  EXPECT_EQ(serialize_position_sizing({}), kDefaultPositionSizingJson);
  EXPECT_EQ(kDefaultPositionSizingJson, R"({"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null})");
  // An empty field is written as null and keeps its place in the text; it is not left out.
  EXPECT_EQ(serialize_position_sizing({SizingType::FixedShares, 300, std::nullopt}),
            R"({"sizing_type":"FixedShares","fixed_shares":300,"fixed_amount":null})");
  EXPECT_EQ(serialize_position_sizing({SizingType::FixedAmount, std::nullopt, dec("500000.00")}),
            R"({"sizing_type":"FixedAmount","fixed_shares":null,"fixed_amount":"500000.00"})");

  EXPECT_EQ(serialize_order_type({OrderTypeKind::Limit, dec("0.001")}), R"({"type":"Limit","offset_pct":"0.001"})");
  EXPECT_EQ(serialize_order_type({OrderTypeKind::Stop, dec("0.0200")}), R"({"type":"Stop","offset_pct":"0.0200"})");
  // A market order writes no `offset_pct` at all, not even a null, unlike the sizing's empty
  // fields.
  EXPECT_EQ(serialize_order_type({}), R"({"type":"Market"})");
}

TEST(WriteRequestParts, DecimalsKeepTheScaleTheyWereReadWith) {
  // The bare 100 comes back quoted, and the exponent form 1e-3 comes back as 0.001: the scale is
  // kept, not the spelling.
  auto r = read_text(with({{"commission", R"({"rate":"0.0010","minimum":100})"}, {"slippage", R"({"rate":"1e-3"})"}}));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(commission_json(r->commission), R"({"rate":"0.0010","minimum":"100"})");
  EXPECT_EQ(slippage_json(r->slippage), R"({"rate":"0.001"})");
}

TEST(WriteRequestParts, StoredTextsReadBackUnchanged) {
  // The trailing zeros in 2.50 and 80.0, and in the offset 0.010 below, are there to show a scale
  // lost on the way.
  const StrategyComposition composition{{MovingAverageCrossParams{5, 25}, BollingerBandsParams{20, dec("2.50")},
                                         StochasticParams{14, 3, dec("20"), dec("80.0")}},
                                        CombiningMode::Any};
  const PositionSizing sizing{SizingType::FixedShares, 100, std::nullopt};
  const OrderType order{OrderTypeKind::Limit, dec("0.010")};

  // `with` parses and dumps these texts, which sorts their keys, so `type` reaches the reader
  // after the periods. The round trip therefore also shows that the tag need not come first in an
  // object.
  auto parts = read_text(with({{"strategy_composition", params_json(composition).c_str()},
                               {"position_sizing", serialize_position_sizing(sizing).c_str()},
                               {"order_type", serialize_order_type(order).c_str()}}));
  ASSERT_TRUE(parts) << parts.error();
  // Compares texts because a number equal in value could still have lost a zero: 2.50 coming back
  // as 2.5 would differ here.
  EXPECT_EQ(params_json(parts->strategy_composition), params_json(composition));
  EXPECT_EQ(serialize_position_sizing(parts->position_sizing), serialize_position_sizing(sizing));
  EXPECT_EQ(serialize_order_type(parts->order_type), serialize_order_type(order));
}

TEST(AppErrorFromJsonError, MessageAndPosition) {
  EXPECT_EQ(app_error_from_json_error({"missing field `name`", 0, 0}), AppError::conversion("missing field `name`"));
  EXPECT_EQ(app_error_from_json_error({"expected value", 1, 0}),
            AppError::conversion("expected value at line 1 column 0"));
  EXPECT_EQ(app_error_from_json_error({"trailing characters", 3, 12}),
            AppError::conversion("trailing characters at line 3 column 12"));
}

}  // namespace
}  // namespace kelvatro
