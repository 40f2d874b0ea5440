// Texts of the market-data enumerations.
#include "model/market.h"

#include <array>

#include "core/text.h"

namespace kelvatro {
namespace {

constexpr std::array<std::string_view, 4> kInstrumentTypeTexts = {"stock", "etf", "reit", "other"};
constexpr std::array<std::string_view, 6> kSourceDbTexts = {"sbi_hyper_sbi2",   "rakuten_marketspeed2",
                                                            "yahoo_finance_vip", "investing_com",
                                                            "yahoo_finance_us",  "custom_csv"};
constexpr std::array<std::string_view, 6> kSourceJsonTexts = {"SbiHyperSbi2", "RakutenMarketSpeed2", "YahooFinanceVip",
                                                              "InvestingCom", "YahooFinanceUs",      "CustomCsv"};
constexpr std::array<std::int32_t, 6> kDefaultPriorities = {2, 2, 3, 2, 2, 1};
constexpr std::array<std::string_view, 3> kActionTypeTexts = {"split", "reverse_split", "dividend"};

template <class Enum, std::size_t N>
std::optional<Enum> find_text(const std::array<std::string_view, N>& texts, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (texts[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view instrument_type_text(InstrumentType type) { return kInstrumentTypeTexts[static_cast<std::size_t>(type)]; }

std::expected<InstrumentType, std::string> parse_instrument_type(std::string_view text) {
  if (auto found = find_text<InstrumentType>(kInstrumentTypeTexts, text)) return *found;
  return std::unexpected("Unknown instrument type: " + shorten_quoted_value(text));
}

std::string_view data_source_type_db_text(DataSourceType type) { return kSourceDbTexts[static_cast<std::size_t>(type)]; }

std::string_view data_source_type_json_text(DataSourceType type) {
  return kSourceJsonTexts[static_cast<std::size_t>(type)];
}

std::expected<DataSourceType, std::string> parse_data_source_type(std::string_view db_text) {
  if (auto found = find_text<DataSourceType>(kSourceDbTexts, db_text)) return *found;
  return std::unexpected("Unknown source type: " + shorten_quoted_value(db_text));
}

std::int32_t default_priority(DataSourceType type) { return kDefaultPriorities[static_cast<std::size_t>(type)]; }

std::string_view corporate_action_type_text(CorporateActionType type) {
  return kActionTypeTexts[static_cast<std::size_t>(type)];
}

std::expected<CorporateActionType, std::string> parse_action_type(std::string_view text) {
  if (auto found = find_text<CorporateActionType>(kActionTypeTexts, text)) return *found;
  return std::unexpected("Unknown action type: " + shorten_quoted_value(text));
}

}  // namespace kelvatro
