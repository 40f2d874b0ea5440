// The market-data records shared by row access, the import pipeline and the commands: instruments,
// data sources, corporate actions and daily prices, with the texts of their enumerations.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/date.h"
#include "core/decimal.h"

namespace kelvatro {

enum class InstrumentType { Stock, Etf, Reit, Other };

// "stock", "etf", "reit", "other": the one text in storage, requests and replies.
std::string_view instrument_type_text(InstrumentType type);
// Exact and case-sensitive; otherwise the error text "Unknown instrument type: {}".
std::expected<InstrumentType, std::string> parse_instrument_type(std::string_view text);

enum class DataSourceType {
  SbiHyperSbi2,
  RakutenMarketSpeed2,
  YahooFinanceVip,
  InvestingCom,
  YahooFinanceUs,
  CustomCsv
};

// The database text ("sbi_hyper_sbi2" ...): storage, the source name of a broker layout, ImportResult.
std::string_view data_source_type_db_text(DataSourceType type);
// The JSON text ("SbiHyperSbi2" ...): the source_type of a DataSource reply.
std::string_view data_source_type_json_text(DataSourceType type);
// From the database text; otherwise the error text "Unknown source type: {}".
std::expected<DataSourceType, std::string> parse_data_source_type(std::string_view db_text);
// The sort key a new source of this type gets when none is given.
std::int32_t default_priority(DataSourceType type);

enum class CorporateActionType { Split, ReverseSplit, Dividend };

// "split", "reverse_split", "dividend".
std::string_view corporate_action_type_text(CorporateActionType type);
// Exact and case-sensitive; otherwise the error text "Unknown action type: {}".
std::expected<CorporateActionType, std::string> parse_action_type(std::string_view text);

struct Instrument {
  std::int64_t id = 0;
  std::string code;
  std::string name;
  std::optional<std::string> market_code;
  std::optional<std::string> market_name;
  std::optional<std::string> sector_code;
  std::optional<std::string> sector_name;
  InstrumentType instrument_type = InstrumentType::Stock;
  std::optional<Date> listed_at;
  std::optional<Date> delisted_at;
  bool is_active = true;
};

struct DataSource {
  std::int64_t id = 0;
  DataSourceType source_type = DataSourceType::CustomCsv;
  std::string source_name;
  std::optional<std::string> config_json;
  std::int32_t priority = 0;
  std::optional<DateTime> last_synced_at;
  bool is_enabled = true;
};

struct CorporateAction {
  std::int64_t id = 0;
  std::int64_t instrument_id = 0;
  CorporateActionType action_type = CorporateActionType::Split;
  Date effective_date;
  std::optional<Decimal> ratio;
  std::optional<Decimal> cash_amount;
  std::optional<std::int64_t> source_id;
  DateTime imported_at;
};

// One trading day of one instrument, read from the raw or the adjusted table: the unit the engine steps
// through. For adjusted rows `source_id` is 0 and `imported_at` the epoch.
struct DailyPrice {
  std::int64_t id = 0;
  std::int64_t instrument_id = 0;
  Date date;
  Decimal open;
  Decimal high;
  Decimal low;
  Decimal close;
  std::int64_t volume = 0;
  std::int64_t source_id = 0;
  DateTime imported_at;
};

// One computed day of an instrument's adjusted series.
struct AdjustedPrice {
  std::int64_t instrument_id = 0;
  Date date;
  Decimal adj_open;
  Decimal adj_high;
  Decimal adj_low;
  Decimal adj_close;
  std::int64_t adj_volume = 0;
};

}  // namespace kelvatro
