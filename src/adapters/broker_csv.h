// parse_broker_csv: one price file of a recognised broker or portal layout, from its bytes to a ParsedCsv.
// The layout is chosen from the first line alone; bad rows are skipped with a "Row {}: ..." warning and
// never fail the parse. Pure: nothing is stored here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/import_records.h"
#include "model/market.h"

namespace kelvatro {

// The text up to the first line feed, without it and without a carriage return just before it; the whole
// text when there is no line feed; nullopt for the empty text.
std::optional<std::string_view> first_line(std::string_view text);

// The header line's column names: each trimmed of white space and of quotes around it, a byte-order mark
// before the first removed, empty columns at the end dropped.
std::vector<std::string> header_columns(std::string_view header_line);

// The layout of a header line. The layouts' markers are tried in order as case-sensitive substrings of
// the whole line ("調整後終値"; "Adj Close"; "Vol." and "Price"; "前日比" and "売買代金"; "VWAP"); the
// first that holds chooses the layout. Its header_columns must then reach the layout's minimum count,
// and each column the layout reads by position must be unnamed or carry that column's name; any other
// column, anywhere, is free. nullopt when no marker holds or the chosen layout's columns do not match
// (the columns of a known layout in another order, such as the US portal's older order with the volume
// where the adjusted close is read).
std::optional<DataSourceType> detect_broker_layout(std::string_view header_line);

// Decodes, detects the layout, reads every data record (the header is row 1), reverses the two
// newest-first layouts and normalises the code last. A row with a zero or negative price is skipped with
// a warning. The two portal layouts of the Yahoo family give the file's adjusted closes, one per row and
// in the rows' order. Fails with Encoding, EmptyCsv (no text, or no accepted row and no warning), UnknownFormat,
// NoReadableRow (every record skipped with a warning) or InvalidInstrumentCode, in that order of the steps.
std::expected<ParsedCsv, ImportError> parse_broker_csv(std::string_view bytes, std::string_view instrument_code);
inline std::expected<ParsedCsv, ImportError> parse_broker_csv(std::span<const std::uint8_t> bytes,
                                                              std::string_view instrument_code) {
  return parse_broker_csv(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), instrument_code);
}

}  // namespace kelvatro
