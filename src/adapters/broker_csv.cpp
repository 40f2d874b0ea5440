// The shared loop of the five broker layouts: each layout contributes its minimum column count, its row
// order and its row reader (yahoo_parser, investing_parser, rakuten_parser, sbi_parser); everything else,
// numbering, warnings, the consistency check and the final order, is the same for all of them.
#include "adapters/broker_csv.h"

#include <algorithm>
#include <string>

#include "adapters/cells.h"
#include "adapters/csv_reader.h"
#include "adapters/investing_parser.h"
#include "adapters/rakuten_parser.h"
#include "adapters/sbi_parser.h"
#include "adapters/text_decoding.h"
#include "adapters/yahoo_parser.h"

namespace kelvatro {
namespace {

struct BrokerLayout {
  std::size_t min_columns;
  bool newest_first;  // rows are reversed after reading so that they are stored oldest first
  BrokerRowResult (*read_row)(const CsvRecord&, std::uint64_t);
};

BrokerLayout layout_of(DataSourceType source) {
  switch (source) {
    case DataSourceType::YahooFinanceVip: return {kYahooVipMinColumns, true, read_yahoo_vip_row};
    case DataSourceType::YahooFinanceUs: return {kYahooUsMinColumns, false, read_yahoo_us_row};
    case DataSourceType::InvestingCom: return {kInvestingMinColumns, true, read_investing_row};
    case DataSourceType::RakutenMarketSpeed2: return {kRakutenMinColumns, false, read_rakuten_row};
    case DataSourceType::SbiHyperSbi2: return {kSbiMinColumns, false, read_sbi_row};
    case DataSourceType::CustomCsv: break;
  }
  return {0, false, nullptr};  // never reached: detection yields only the five broker layouts
}

std::string row_prefix(std::uint64_t row) { return "Row " + std::to_string(row) + ": "; }

}  // namespace

std::optional<std::string_view> first_line(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t line_feed = text.find('\n');
  if (line_feed == std::string_view::npos) return text;
  std::string_view line = text.substr(0, line_feed);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::optional<DataSourceType> detect_broker_layout(std::string_view line) {
  auto has = [line](std::string_view needle) { return line.find(needle) != std::string_view::npos; };
  if (has("調整後終値")) return DataSourceType::YahooFinanceVip;
  if (has("Adj Close")) return DataSourceType::YahooFinanceUs;
  if (has("Vol.") && has("Price")) return DataSourceType::InvestingCom;
  if (has("前日比") && has("売買代金")) return DataSourceType::RakutenMarketSpeed2;
  if (has("VWAP")) return DataSourceType::SbiHyperSbi2;
  return std::nullopt;
}

std::expected<ParsedCsv, ImportError> parse_broker_csv(std::string_view bytes, std::string_view instrument_code) {
  auto text = decode_csv_bytes(bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  auto header_line = first_line(*text);
  if (!header_line) return std::unexpected(ImportError::empty_csv());
  auto source = detect_broker_layout(*header_line);
  if (!source) return std::unexpected(ImportError::unknown_format());
  const BrokerLayout layout = layout_of(*source);
  const bool has_adjusted = *source == DataSourceType::YahooFinanceUs;

  ParsedCsv parsed;
  parsed.source = *source;
  // One row per line is the usual shape; reserving for it saves the regrowth copies of a large file.
  parsed.rows.reserve(static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')));
  std::vector<Decimal> adjusted_closes;

  CsvReader reader = make_csv_reader(*text, ',');
  CsvRecord record;
  read_csv_record(reader, record);  // the header
  // The header is row 1; blank lines are not records and are not counted.
  std::uint64_t row = 1;
  while (read_csv_record(reader, record)) {
    ++row;
    if (field_count(record) < layout.min_columns) {
      parsed.warnings.push_back(row_prefix(row) + "expected at least " + std::to_string(layout.min_columns) +
                                " columns, got " + std::to_string(field_count(record)));
      continue;
    }
    BrokerRowResult result = layout.read_row(record, row);
    if (result) {
      if (auto message = validate_ohlc(result->price)) result = std::unexpected(ImportError::ohlc(row, std::move(*message)));
    }
    if (!result) {
      if (result.error().kind != ImportErrorKind::NoTradeData) {
        parsed.warnings.push_back(row_prefix(row) + import_error_message(std::move(result.error())));
      }
      continue;
    }
    parsed.rows.push_back(result->price);
    if (has_adjusted) adjusted_closes.push_back(*result->adjusted_close);
  }

  if (parsed.rows.empty()) return std::unexpected(ImportError::empty_csv());
  if (layout.newest_first) std::reverse(parsed.rows.begin(), parsed.rows.end());
  auto code = normalize_instrument_code(instrument_code);
  if (!code) return std::unexpected(std::move(code.error()));
  parsed.instrument_code = std::move(*code);
  parsed.row_count = parsed.rows.size();
  if (has_adjusted) parsed.adjusted_closes = std::move(adjusted_closes);
  return parsed;
}

}  // namespace kelvatro
