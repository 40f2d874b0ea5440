// Texts of the market-data enumerations.
#include "model/market.h"

#include "core/enum_text.h"
#include "core/text.h"

namespace kelvatro {
namespace {

// Maps the market-data enumerations to fixed texts and back through compile-time tables. Writing
// and parsing share a table, so a text written from it parses back to the same value; source types
// have a second table that serves output only. A table that fails its covers_enum check stops the
// build instead of showing up at run time. The default priority of a source type is chosen here
// too.
constexpr auto kInstrumentTypeTexts = enum_texts<InstrumentType>({
    {InstrumentType::Stock, "stock"},
    {InstrumentType::Etf, "etf"},
    {InstrumentType::Reit, "reit"},
    {InstrumentType::Other, "other"},
});
static_assert(covers_enum(kInstrumentTypeTexts));

// Stored rows hold these texts, so rewording one would make parse_data_source_type reject rows
// written before the change.
constexpr auto kSourceDbTexts = enum_texts<DataSourceType>({
    {DataSourceType::SbiHyperSbi2, "sbi_hyper_sbi2"},
    {DataSourceType::RakutenMarketSpeed2, "rakuten_marketspeed2"},
    {DataSourceType::YahooFinanceVip, "yahoo_finance_vip"},
    {DataSourceType::InvestingCom, "investing_com"},
    {DataSourceType::YahooFinanceUs, "yahoo_finance_us"},
    {DataSourceType::CustomCsv, "custom_csv"},
});
static_assert(covers_enum(kSourceDbTexts));

// Parsing does not look here: "CustomCsv" is an error for parse_data_source_type, while
// "custom_csv" is accepted.
constexpr auto kSourceJsonTexts = enum_texts<DataSourceType>({
    {DataSourceType::SbiHyperSbi2, "SbiHyperSbi2"},
    {DataSourceType::RakutenMarketSpeed2, "RakutenMarketSpeed2"},
    {DataSourceType::YahooFinanceVip, "YahooFinanceVip"},
    {DataSourceType::InvestingCom, "InvestingCom"},
    {DataSourceType::YahooFinanceUs, "YahooFinanceUs"},
    {DataSourceType::CustomCsv, "CustomCsv"},
});
static_assert(covers_enum(kSourceJsonTexts));

constexpr auto kActionTypeTexts = enum_texts<CorporateActionType>({
    {CorporateActionType::Split, "split"},
    {CorporateActionType::ReverseSplit, "reverse_split"},
    {CorporateActionType::Dividend, "dividend"},
});
static_assert(covers_enum(kActionTypeTexts));

}  // namespace

std::string_view instrument_type_text(InstrumentType type) { return enum_text(kInstrumentTypeTexts, type); }

// Searches the table instrument_type_text writes from: "etf" gives Etf, while "ETF" or an empty
// text matches no entry and ends in the error.
std::expected<InstrumentType, std::string> parse_instrument_type(std::string_view text) {
  if (auto found = enum_from_text(kInstrumentTypeTexts, text)) return *found;
  return std::unexpected("Unknown instrument type: " + shorten_quoted_value(text));
}

std::string_view data_source_type_db_text(DataSourceType type) { return enum_text(kSourceDbTexts, type); }

std::string_view data_source_type_json_text(DataSourceType type) { return enum_text(kSourceJsonTexts, type); }

std::expected<DataSourceType, std::string> parse_data_source_type(std::string_view db_text) {
  if (auto found = enum_from_text(kSourceDbTexts, db_text)) return *found;
  return std::unexpected("Unknown source type: " + shorten_quoted_value(db_text));
}

// Three ranks are given out: 1 for CustomCsv, 3 for YahooFinanceVip and 2 for the others. The
// switch has no default label, which lets a compiler warn when a new enumerator is not handled.
std::int32_t default_priority(DataSourceType type) {
  switch (type) {
    case DataSourceType::SbiHyperSbi2:
    case DataSourceType::RakutenMarketSpeed2:
    case DataSourceType::InvestingCom:
    case DataSourceType::YahooFinanceUs:
      return 2;
    case DataSourceType::YahooFinanceVip:
      return 3;
    case DataSourceType::CustomCsv:
      return 1;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; it ranks
  // like CustomCsv.
  return 1;
}

std::string_view corporate_action_type_text(CorporateActionType type) { return enum_text(kActionTypeTexts, type); }

std::expected<CorporateActionType, std::string> parse_action_type(std::string_view text) {
  if (auto found = enum_from_text(kActionTypeTexts, text)) return *found;
  return std::unexpected("Unknown action type: " + shorten_quoted_value(text));
}

}  // namespace kelvatro
