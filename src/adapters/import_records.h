// The records of the price-file parsers: one parsed day (ParsedPriceRow), one parsed file (ParsedCsv), the
// failure of an import step (ImportError) with the text a command returns for it, and the layouts'
// display names. No database and no JSON here; the import's reply (ImportResult) is a model record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "model/market.h"

namespace kelvatro {

struct ParsedPriceRow {
  Date date;
  Decimal open;
  Decimal high;
  Decimal low;
  Decimal close;
  std::int64_t volume = 0;
};

struct ParsedCsv {
  std::string instrument_code;  // after normalize_instrument_code
  std::vector<ParsedPriceRow> rows;
  std::vector<std::string> warnings;  // one per skipped row, in file order
  // Present for the layouts that carry an adjusted close (yahoo_finance_us, yahoo_finance_vip): one per
  // accepted row, same order as rows.
  std::optional<std::vector<Decimal>> adjusted_closes;
  std::uint64_t row_count = 0;  // the rows the database keeps: rows less those a repeated date replaces
  DataSourceType source = DataSourceType::CustomCsv;
};

// Variants in their fixed order.
enum class ImportErrorKind {
  Encoding,
  DateParse,
  NumberParse,
  NoTradeData,
  Ohlc,
  UnknownFormat,
  InvalidInstrumentCode,
  DuplicateColumn,
  EmptyCsv,
  NoReadableRow,
};

// One flat record for every variant; each variant uses only the fields its constructor sets:
// `text` is the message (Encoding, Ohlc), the cell as given (DateParse, NumberParse), the code
// (InvalidInstrumentCode) or the layout's display name (NoReadableRow); `row` the row number, or the count
// of skipped rows of NoReadableRow; `column` the column name; `column_index` the column of
// DuplicateColumn; `warnings` the skipped rows' warnings of NoReadableRow.
struct ImportError {
  ImportErrorKind kind = ImportErrorKind::EmptyCsv;
  std::uint64_t row = 0;
  std::string column;
  std::string text;
  std::uint64_t column_index = 0;
  std::vector<std::string> warnings;

  static ImportError encoding(std::string message) {
    return {ImportErrorKind::Encoding, 0, {}, std::move(message), 0, {}};
  }
  static ImportError date_parse(std::uint64_t row, std::string cell) {
    return {ImportErrorKind::DateParse, row, {}, std::move(cell), 0, {}};
  }
  static ImportError number_parse(std::uint64_t row, std::string column, std::string cell) {
    return {ImportErrorKind::NumberParse, row, std::move(column), std::move(cell), 0, {}};
  }
  static ImportError no_trade_data(std::uint64_t row) { return {ImportErrorKind::NoTradeData, row, {}, {}, 0, {}}; }
  static ImportError ohlc(std::uint64_t row, std::string message) {
    return {ImportErrorKind::Ohlc, row, {}, std::move(message), 0, {}};
  }
  static ImportError unknown_format() { return {ImportErrorKind::UnknownFormat, 0, {}, {}, 0, {}}; }
  static ImportError invalid_instrument_code(std::string code) {
    return {ImportErrorKind::InvalidInstrumentCode, 0, {}, std::move(code), 0, {}};
  }
  static ImportError duplicate_column(std::uint64_t column_index) {
    return {ImportErrorKind::DuplicateColumn, 0, {}, {}, column_index, {}};
  }
  static ImportError empty_csv() { return {ImportErrorKind::EmptyCsv, 0, {}, {}, 0, {}}; }
  // A file of a recognised layout in which every record was skipped with a warning.
  static ImportError no_readable_row(std::string layout_name, std::vector<std::string> row_warnings) {
    ImportError error{ImportErrorKind::NoReadableRow, row_warnings.size(), {}, std::move(layout_name), 0, {}};
    error.warnings = std::move(row_warnings);
    return error;
  }

  friend bool operator==(const ImportError&, const ImportError&) = default;
};

// The display text: what a command returns for the error and what a row warning embeds, e.g.
// "Number parse error at row 12, column close: abc". NoReadableRow's text is a first line naming the
// layout, then the first kMostListedRowWarnings warnings one per line (and a line counting the rest).
std::string import_error_message(ImportError error);
inline constexpr std::size_t kMostListedRowWarnings = 20;

// The layout's display name: "SBI HYPER SBI 2", "楽天 MarketSpeed II", "Yahoo!ファイナンス VIP倶楽部",
// "Investing.com", "Yahoo Finance (US)", "Custom CSV".
std::string_view detected_format_name(DataSourceType source);

}  // namespace kelvatro
