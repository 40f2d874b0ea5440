// Display texts of the import errors. "Unknown CSV format" is also the marker on which the interface
// switches to its column-mapping flow, so that text must never change.
#include "adapters/import_records.h"

#include "core/text.h"

namespace kelvatro {

std::string import_error_message(ImportError error) {
  const std::string row = std::to_string(error.row);
  switch (error.kind) {
    case ImportErrorKind::Encoding:
      return "Encoding detection failed: " + error.text;
    case ImportErrorKind::DateParse:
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
  }
  return {};
}

}  // namespace kelvatro
