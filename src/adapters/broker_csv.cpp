// Layout detection and the shared loop of the five broker layouts: each layout contributes its header
// markers, the columns it reads by position, its minimum column count, its row order, whether it carries
// an adjusted close and its row reader (yahoo_parser, investing_parser, rakuten_parser, sbi_parser);
// everything else, numbering, warnings, the consistency check and the final order, is the same for all.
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

// A column a layout reads by its position, and the name the layout's exports give it.
struct ReadColumn {
  std::size_t index;
  std::string_view name;
};

// One broker layout: how its header is recognised and how its rows are read.
struct BrokerLayout {
  DataSourceType source;
  // Substrings of the header line that all must hold; an empty one holds always.
  std::string_view markers[2];
  // Every column read_row reads by position, with the name the header must give it where it names it.
  std::span<const ReadColumn> read_columns;
  std::size_t min_columns;
  bool newest_first;    // rows are reversed after reading so that they are stored oldest first
  bool adjusted_close;  // read_row gives the file's adjusted close of each day
  BrokerRowResult (*read_row)(const CsvRecord&, std::uint64_t);
};

// The tools let the user add, drop or rename columns the parser does not read (the second broker's tool
// shows the user's own choice of averages and counts between the close and the volume), so only the
// columns read by position are checked. A header that names one of them otherwise is refused: a file
// whose columns stand in another order would have a volume read as a price.
constexpr ReadColumn kYahooVipColumns[] = {{0, "日付"}, {1, "始値"},   {2, "高値"},      {3, "安値"},
                                           {4, "終値"}, {5, "出来高"}, {6, "調整後終値"}};
constexpr ReadColumn kYahooUsColumns[] = {{0, "Date"},  {1, "Open"},      {2, "High"},  {3, "Low"},
                                          {4, "Close"}, {5, "Adj Close"}, {6, "Volume"}};
constexpr ReadColumn kInvestingColumns[] = {{0, "Date"}, {1, "Price"}, {2, "Open"},
                                            {3, "High"}, {4, "Low"},   {5, "Vol."}};
constexpr ReadColumn kRakutenColumns[] = {{0, "日付"}, {1, "始値"}, {2, "高値"},
                                          {3, "安値"}, {4, "終値"}, {6, "出来高"}};
constexpr ReadColumn kSbiColumns[] = {{0, "日付"}, {1, "始値"}, {2, "高値"}, {3, "安値"}, {4, "終値"}, {9, "出来高"}};

// In the order the markers are tried: the first layout whose markers the header line holds is the
// only one its columns are checked against.
constexpr BrokerLayout kBrokerLayouts[] = {
    {.source = DataSourceType::YahooFinanceVip,
     .markers = {"調整後終値", ""},
     .read_columns = kYahooVipColumns,
     .min_columns = kYahooVipMinColumns,
     .newest_first = true,
     .adjusted_close = true,
     .read_row = read_yahoo_vip_row},
    {.source = DataSourceType::YahooFinanceUs,
     .markers = {"Adj Close", ""},
     .read_columns = kYahooUsColumns,
     .min_columns = kYahooUsMinColumns,
     .newest_first = false,
     .adjusted_close = true,
     .read_row = read_yahoo_us_row},
    {.source = DataSourceType::InvestingCom,
     .markers = {"Vol.", "Price"},
     .read_columns = kInvestingColumns,
     .min_columns = kInvestingMinColumns,
     .newest_first = true,
     .adjusted_close = false,
     .read_row = read_investing_row},
    {.source = DataSourceType::RakutenMarketSpeed2,
     .markers = {"前日比", "売買代金"},
     .read_columns = kRakutenColumns,
     .min_columns = kRakutenMinColumns,
     .newest_first = false,
     .adjusted_close = false,
     .read_row = read_rakuten_row},
    {.source = DataSourceType::SbiHyperSbi2,
     .markers = {"VWAP", ""},
     .read_columns = kSbiColumns,
     .min_columns = kSbiMinColumns,
     .newest_first = false,
     .adjusted_close = false,
     .read_row = read_sbi_row},
};

const BrokerLayout& layout_of(DataSourceType source) {
  for (const BrokerLayout& layout : kBrokerLayouts) {
    if (layout.source == source) return layout;
  }
  return kBrokerLayouts[0];  // never reached: detection yields only the layouts of the table
}

bool holds_markers(const BrokerLayout& layout, std::string_view header_line) {
  return std::ranges::all_of(
      layout.markers, [&](std::string_view marker) { return header_line.find(marker) != std::string_view::npos; });
}

// An unnamed read column is taken on trust; a named one must carry the layout's name.
bool read_columns_match(const BrokerLayout& layout, std::span<const std::string> columns) {
  if (columns.size() < layout.min_columns) return false;
  return std::ranges::all_of(layout.read_columns, [&](const ReadColumn& column) {
    return column.index < columns.size() && (columns[column.index].empty() || columns[column.index] == column.name);
  });
}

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
  for (const BrokerLayout& layout : kBrokerLayouts) {
    if (!holds_markers(layout, header_line)) continue;
    if (!read_columns_match(layout, header_columns(header_line))) return std::nullopt;
    return layout.source;
  }
  return std::nullopt;
}

std::expected<ParsedCsv, ImportError> parse_broker_csv(std::string_view bytes, std::string_view instrument_code) {
  KELVATRO_TRY(text, decode_csv_bytes(bytes));
  auto header_line = first_line(*text);
  if (!header_line) return std::unexpected(ImportError::empty_csv());
  auto source = detect_broker_layout(*header_line);
  if (!source) return std::unexpected(ImportError::unknown_format());
  const BrokerLayout& layout = layout_of(*source);
  const bool has_adjusted = layout.adjusted_close;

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
    std::reverse(adjusted_closes.begin(), adjusted_closes.end());
  }
  KELVATRO_TRY(code, normalize_instrument_code(instrument_code));
  parsed.instrument_code = std::move(*code);
  // The count is of the rows the database will hold: a repeated date is stored once.
  parsed.row_count = parsed.rows.size() - note_repeated_dates(parsed.rows, row_numbers, parsed.warnings);
  if (has_adjusted) parsed.adjusted_closes = std::move(adjusted_closes);
  return parsed;
}

}  // namespace kelvatro
