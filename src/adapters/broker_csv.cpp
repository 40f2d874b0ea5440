// The shared loop of the five broker layouts: each layout contributes its minimum column count, its row
// order and its row reader (yahoo_parser, investing_parser, rakuten_parser, sbi_parser); everything else,
// numbering, warnings, the consistency check and the final order, is the same for all of them.
#include "adapters/broker_csv.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "adapters/cells.h"
#include "adapters/csv_reader.h"
#include "adapters/investing_parser.h"
#include "adapters/rakuten_parser.h"
#include "adapters/repeated_dates.h"
#include "adapters/sbi_parser.h"
#include "adapters/text_decoding.h"
#include "adapters/yahoo_parser.h"
#include "core/text.h"
#include "core/try.h"

namespace kelvatro {
namespace {

struct BrokerLayout {
  std::size_t min_columns;
  bool newest_first;  // rows are reversed after reading so that they are stored oldest first
  BrokerRowResult (*read_row)(const CsvRecord&, std::uint64_t);
};

BrokerLayout layout_of(DataSourceType source) {
  switch (source) {
    case DataSourceType::YahooFinanceVip:
      return {kYahooVipMinColumns, true, read_yahoo_vip_row};
    case DataSourceType::YahooFinanceUs:
      return {kYahooUsMinColumns, false, read_yahoo_us_row};
    case DataSourceType::InvestingCom:
      return {kInvestingMinColumns, true, read_investing_row};
    case DataSourceType::RakutenMarketSpeed2:
      return {kRakutenMinColumns, false, read_rakuten_row};
    case DataSourceType::SbiHyperSbi2:
      return {kSbiMinColumns, false, read_sbi_row};
    case DataSourceType::CustomCsv:
      break;
  }
  return {0, false, nullptr};  // never reached: detection yields only the five broker layouts
}

// The header of each layout's exports, column for column. Only a header equal to one of these (after
// trimming, quotes, a byte-order mark and empty trailing columns) is read by position: a file whose
// columns stand in another order would otherwise have a volume read as a price. Anything else is an
// unknown layout, for which the page offers its column mapping.
constexpr std::string_view kYahooVipHeader[] = {"日付", "始値", "高値", "安値", "終値", "出来高", "調整後終値"};
constexpr std::string_view kYahooUsHeader[] = {"Date", "Open", "High", "Low", "Close", "Adj Close", "Volume"};
constexpr std::string_view kInvestingHeader[] = {"Date", "Price", "Open", "High", "Low", "Vol.", "Change %"};
constexpr std::string_view kInvestingHeaderWithoutChange[] = {"Date", "Price", "Open", "High", "Low", "Vol."};
constexpr std::string_view kRakutenHeader[] = {"日付", "始値", "高値", "安値", "終値", "前日比", "出来高", "売買代金"};
constexpr std::string_view kSbiHeader[] = {"日付", "始値",     "高値",        "安値",         "終値",
                                           "VWAP", "約定回数", "5日移動平均", "25日移動平均", "出来高"};

struct LayoutHeader {
  DataSourceType source;
  std::span<const std::string_view> columns;
};

constexpr LayoutHeader kLayoutHeaders[] = {
    {DataSourceType::YahooFinanceVip, kYahooVipHeader},
    {DataSourceType::YahooFinanceUs, kYahooUsHeader},
    {DataSourceType::InvestingCom, kInvestingHeader},
    {DataSourceType::InvestingCom, kInvestingHeaderWithoutChange},
    {DataSourceType::RakutenMarketSpeed2, kRakutenHeader},
    {DataSourceType::SbiHyperSbi2, kSbiHeader},
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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

std::vector<std::string> header_columns(std::string_view header_line) {
  CsvReader reader = make_csv_reader(header_line, ',');
  CsvRecord record;
  std::vector<std::string> columns;
  if (!read_csv_record(reader, record)) return columns;
  for (std::size_t i = 0; i < field_count(record); ++i) {
    std::string_view name = trim_unicode(field(record, i));
    if (i == 0 && name.starts_with(kByteOrderMark)) name = trim_unicode(name.substr(kByteOrderMark.size()));
    // A name quoted after a blank (` "Date"`) is not read as quoted by the CSV reader.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
      name = trim_unicode(name.substr(1, name.size() - 2));
    columns.emplace_back(name);
  }
  while (!columns.empty() && columns.back().empty()) columns.pop_back();
  return columns;
}

std::optional<DataSourceType> detect_broker_layout(std::string_view header_line) {
  const std::vector<std::string> columns = header_columns(header_line);
  for (const LayoutHeader& layout : kLayoutHeaders) {
    if (std::ranges::equal(columns, layout.columns)) return layout.source;
  }
  return std::nullopt;
}

std::expected<ParsedCsv, ImportError> parse_broker_csv(std::string_view bytes, std::string_view instrument_code) {
  KELVATRO_TRY(text, decode_csv_bytes(bytes));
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
  std::vector<std::uint64_t> row_numbers;  // the file row of each accepted row
  row_numbers.reserve(parsed.rows.capacity());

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
      if (auto message = check_positive_prices(result->price)) {
        result = std::unexpected(ImportError::ohlc(row, std::move(*message)));
      } else if (auto message = validate_ohlc(result->price))
        result = std::unexpected(ImportError::ohlc(row, std::move(*message)));
    }
    if (!result) {
      if (result.error().kind != ImportErrorKind::NoTradeData) {
        parsed.warnings.push_back(row_prefix(row) + import_error_message(std::move(result.error())));
      }
      continue;
    }
    parsed.rows.push_back(result->price);
    row_numbers.push_back(row);
    if (has_adjusted) adjusted_closes.push_back(*result->adjusted_close);
  }

  if (parsed.rows.empty()) {
    // Rows that were all refused say more than "empty": the columns may stand in another order.
    if (parsed.warnings.empty()) return std::unexpected(ImportError::empty_csv());
    return std::unexpected(
        ImportError::no_readable_row(std::string(detected_format_name(*source)), std::move(parsed.warnings)));
  }
  if (layout.newest_first) {
    std::reverse(parsed.rows.begin(), parsed.rows.end());
    std::reverse(row_numbers.begin(), row_numbers.end());
  }
  KELVATRO_TRY(code, normalize_instrument_code(instrument_code));
  parsed.instrument_code = std::move(*code);
  // The count is of the rows the database will hold: a repeated date is stored once.
  parsed.row_count = parsed.rows.size() - note_repeated_dates(parsed.rows, row_numbers, parsed.warnings);
  if (has_adjusted) parsed.adjusted_closes = std::move(adjusted_closes);
  return parsed;
}

}  // namespace kelvatro
