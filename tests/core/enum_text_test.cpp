// The enum-text tables: the coverage check refuses a table that skips, reorders or leaves out an
// enumerator, and every stored and reply text of the records' enumerations reads back as its value.
#include "core/enum_text.h"

#include <gtest/gtest.h>

#include <string>

#include "model/backtest.h"
#include "model/market.h"

// Compilers spell an enumeration of a top-level unnamed namespace with a leading parenthesis.
namespace {
// Checks enum-text tables in two stages. The static_asserts run the coverage check and both
// lookups on small local enumerations, so a wrong answer stops the build before a test can run.
// The tests then take the model's enumerations through round_trip, which parses a text, writes the
// resulting value back and returns one string for either outcome. A refused text and a changed
// text therefore fail the same string comparison, and the failure message shows which one
// happened.
enum class Layout { Sbi2, Rakuten2 };
}  // namespace

namespace kelvatro {
namespace {

// The pair needs opposite answers for the same enumeration: a check that could not read
// enumerators in this scope and gave one fixed answer would fail one of the two lines.
static_assert(covers_enum(enum_texts<Layout>({{Layout::Sbi2, "sbi"}, {Layout::Rakuten2, "rakuten"}})));
static_assert(!covers_enum(enum_texts<Layout>({{Layout::Sbi2, "sbi"}})));

// Three enumerators are the fewest that leave one in the middle, which the tables below can drop
// while keeping both ends.
enum class Side { Buy, Sell, Hold };

constexpr auto kComplete = enum_texts<Side>({{Side::Buy, "buy"}, {Side::Sell, "sell"}, {Side::Hold, "hold"}});
constexpr auto kLastMissing = enum_texts<Side>({{Side::Buy, "buy"}, {Side::Sell, "sell"}});
// Holds values 0 and 2, so comparing only the first and last entries would not reveal the gap.
constexpr auto kMiddleMissing = enum_texts<Side>({{Side::Buy, "buy"}, {Side::Hold, "hold"}});
// Has the same three entries as kComplete, so neither their number nor their set gives it away,
// only their order.
constexpr auto kSwapped = enum_texts<Side>({{Side::Buy, "buy"}, {Side::Hold, "hold"}, {Side::Sell, "sell"}});
// Three entries for three enumerators, yet Buy fills two of them and Hold has none; counting
// entries would accept this table.
constexpr auto kRepeated = enum_texts<Side>({{Side::Buy, "buy"}, {Side::Buy, "long"}, {Side::Sell, "sell"}});

static_assert(covers_enum(kComplete));
static_assert(!covers_enum(kLastMissing));
static_assert(!covers_enum(kMiddleMissing));
static_assert(!covers_enum(kSwapped));
static_assert(!covers_enum(kRepeated));
static_assert(enum_text(kComplete, Side::Hold) == "hold");
static_assert(enum_from_text(kComplete, "sell") == Side::Sell);
// Lookup is case-sensitive, and an unknown text gives an empty result instead of some default
// enumerator.
static_assert(!enum_from_text(kComplete, "Sell").has_value());
static_assert(!enum_from_text(kComplete, "").has_value());

// The text of a value and the value parsed back from it, as "text -> text" or the parse failure.
template <class Enum, class Parse>
std::string round_trip(std::string_view text, Parse parse, std::string_view (*write)(Enum)) {
  auto value = parse(text);
  // The failure has to return here, because the next line dereferences the parsed value.
  if (!value) return "error: " + value.error();
  // The right-hand side is written from the value, not copied from the input, so a text parsed as
  // the wrong enumerator shows up as two different words.
  return std::string(text) + " -> " + std::string(write(*value));
}

TEST(StoredEnumTexts, EveryTextReadsBackAsItself) {
  const char* const instrument_types[] = {"stock", "etf", "reit", "other"};
  for (const char* text : instrument_types) {
    EXPECT_EQ(round_trip(text, parse_instrument_type, instrument_type_text), std::string(text) + " -> " + text);
  }
  // These are the stored spellings; the same values have separate reply spellings, such as
  // "SbiHyperSbi2" for "sbi_hyper_sbi2", which the next test covers.
  const char* const sources[] = {"sbi_hyper_sbi2", "rakuten_marketspeed2", "yahoo_finance_vip",
                                 "investing_com",  "yahoo_finance_us",     "custom_csv"};
  for (const char* text : sources) {
    EXPECT_EQ(round_trip(text, parse_data_source_type, data_source_type_db_text), std::string(text) + " -> " + text);
  }
  const char* const actions[] = {"split", "reverse_split", "dividend"};
  for (const char* text : actions) {
    EXPECT_EQ(round_trip(text, parse_action_type, corporate_action_type_text), std::string(text) + " -> " + text);
  }
  const char* const statuses[] = {"pending", "running", "completed", "failed", "cancelled"};
  for (const char* text : statuses) {
    EXPECT_EQ(round_trip(text, parse_backtest_status, backtest_status_db_text), std::string(text) + " -> " + text);
  }
  const char* const strategies[] = {
      "moving_average_cross", "breakout",     "rsi_reversal", "bollinger_bands", "combined",         "deviation_rate",
      "buy_and_hold",         "periodic_buy", "macd",         "stochastic",      "donchian_breakout"};
  for (const char* text : strategies) {
    EXPECT_EQ(round_trip(text, parse_strategy_type, strategy_type_db_text), std::string(text) + " -> " + text);
  }
  for (const char* text : {"long", "short"}) {
    EXPECT_EQ(round_trip(text, parse_trade_direction, trade_direction_text), std::string(text) + " -> " + text);
  }
  for (const char* text :
       {"none", "split_only", "dividend_only", "split_and_dividend", "file_adjusted", "file_adjusted_and_actions"}) {
    EXPECT_EQ(round_trip(text, parse_adjustment_method, adjustment_method_text), std::string(text) + " -> " + text);
  }
}

// Ties named enumerators to literal texts. A round trip cannot do this: if two values had
// exchanged their texts for both parsing and writing, each text would still read back as itself.
TEST(StoredEnumTexts, ReplyTextsOfEachValue) {
  struct Case {
    // Both members are views that own no characters, so the text behind them must stay alive until
    // the loop below has compared it.
    std::string_view got;
    std::string_view expected;
  };
  const Case cases[] = {
      {data_source_type_json_text(DataSourceType::SbiHyperSbi2), "SbiHyperSbi2"},
      {data_source_type_json_text(DataSourceType::RakutenMarketSpeed2), "RakutenMarketSpeed2"},
      {data_source_type_json_text(DataSourceType::YahooFinanceVip), "YahooFinanceVip"},
      {data_source_type_json_text(DataSourceType::InvestingCom), "InvestingCom"},
      {data_source_type_json_text(DataSourceType::YahooFinanceUs), "YahooFinanceUs"},
      {data_source_type_json_text(DataSourceType::CustomCsv), "CustomCsv"},
      {backtest_status_json_text(BacktestStatus::Pending), "Pending"},
      {backtest_status_json_text(BacktestStatus::Cancelled), "Cancelled"},
      {strategy_type_json_text(StrategyType::Combined), "Combined"},
      {strategy_type_json_text(StrategyType::DonchianBreakout), "DonchianBreakout"},
      {strategy_type_db_text(StrategyType::DeviationRate), "deviation_rate"},
      {trade_direction_text(TradeDirection::Short), "short"},
      {adjustment_method_text(AdjustmentMethod::DividendOnly), "dividend_only"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(StoredEnumTexts, UnknownTextsAreRefusedWithTheirKind) {
  // The pairs own their strings because round_trip returns temporaries, which views would outlive.
  // Each rejected text is a near miss: "Long" and "Stock" differ from stored texts only in case,
  // "split" is a valid action type but not an adjustment method, and "Combined" is the reply
  // spelling of a strategy stored as "combined". The message repeats the input unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {round_trip("Long", parse_trade_direction, trade_direction_text), "error: Unknown trade direction: Long"},
      {round_trip("split", parse_adjustment_method, adjustment_method_text), "error: Unknown adjustment method: split"},
      {round_trip("Stock", parse_instrument_type, instrument_type_text), "error: Unknown instrument type: Stock"},
      {round_trip("Combined", parse_strategy_type, strategy_type_db_text), "error: Unknown strategy type: Combined"},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kelvatro
