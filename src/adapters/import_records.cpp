// Display texts of the import errors. "Unknown CSV format" and "none of its rows could be read" are also
// the markers on which the interface switches to its column-mapping flow, so those texts must never
// change.
#include "adapters/import_records.h"

#include <algorithm>

#include "core/text.h"

namespace kelvatro {

// Maps import enums and error records to fixed English or Japanese wording through two switches
// that share no state. Neither switch has a default, so a compiler with switch warnings on can
// point out an enumerator added without its text. The views returned here refer to string literals
// and stay valid for the whole run.
std::string_view detected_format_name(DataSourceType source) {
  switch (source) {
    case DataSourceType::SbiHyperSbi2:
      return "SBI HYPER SBI 2";
    case DataSourceType::RakutenMarketSpeed2:
      return "楽天 MarketSpeed II";
    case DataSourceType::YahooFinanceVip:
      return "Yahoo!ファイナンス VIP倶楽部";
    case DataSourceType::InvestingCom:
      return "Investing.com";
    case DataSourceType::YahooFinanceUs:
      return "Yahoo Finance (US)";
    case DataSourceType::CustomCsv:
      return "Custom CSV";
  }
  // Reached only by a value outside the enumerators, which then reads as a custom layout.
  return "Custom CSV";
}

std::string import_error_message(ImportError error) {
  // Built before the switch because several kinds use it; for NoReadableRow it holds the count of
  // skipped rows, not a position.
  const std::string row = std::to_string(error.row);
  switch (error.kind) {
    case ImportErrorKind::Encoding:
      return "Encoding detection failed: " + error.text;
    case ImportErrorKind::DateParse:
      // A cell taken from the file goes through shorten_quoted_value, while the Encoding and Ohlc
      // messages are appended whole.
      return "Date parse error at row " + row + ": " + shorten_quoted_value(error.text);
    case ImportErrorKind::NumberParse:
      return "Number parse error at row " + row + ", column " + error.column + ": " + shorten_quoted_value(error.text);
    case ImportErrorKind::NoTradeData:
      return "No trade data at row " + row;
    case ImportErrorKind::Ohlc:
      return "OHLC validation error at row " + row + ": " + error.text;
    case ImportErrorKind::UnknownFormat:
      return "Unknown CSV format: could not detect source type from header";
    case ImportErrorKind::InvalidInstrumentCode:
      return "Invalid instrument code: " + shorten_quoted_value(error.text);
    case ImportErrorKind::DuplicateColumn:
      return "Duplicate column assignment: column " + std::to_string(error.column_index) +
             " assigned to multiple fields";
    case ImportErrorKind::EmptyCsv:
      return "Empty CSV: no data rows found";
    case ImportErrorKind::NoReadableRow: {
      std::string out =
          "Recognised as " + error.text + " by its header, but none of its rows could be read (" + row + " skipped)";
      // With 23 warnings, 20 are listed and the last line reads "... and 3 more"; with exactly 20
      // that line is left out.
      const std::size_t listed = std::min(error.warnings.size(), kMostListedRowWarnings);
      for (std::size_t i = 0; i < listed; ++i) out += "\n" + error.warnings[i];
      if (error.warnings.size() > listed)
        out += "\n... and " + std::to_string(error.warnings.size() - listed) + " more";
      return out;
    }
  }
  return {};
}

}  // namespace kelvatro
