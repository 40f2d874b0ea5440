// parse_broker_csv: one price file of a recognised broker or portal layout, from its bytes to a ParsedCsv.
// The layout is chosen from the first line alone; bad rows are skipped with a "Row {}: ..." warning and
// never fail the parse. Pure: nothing is stored here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "adapters/import_records.h"
#include "model/market.h"

namespace kelvatro {

// The text up to the first line feed, without it and without a carriage return just before it; the whole
// text when there is no line feed; nullopt for the empty text.
std::optional<std::string_view> first_line(std::string_view text);

// The layout whose test holds first, in this order: "調整後終値" (yahoo_finance_vip), "Adj Close"
// (yahoo_finance_us), "Vol." and "Price" (investing_com), "前日比" and "売買代金" (rakuten_marketspeed2),
// "VWAP" (sbi_hyper_sbi2). Case-sensitive substring tests on the whole line; nullopt when none holds.
std::optional<DataSourceType> detect_broker_layout(std::string_view header_line);

// Decodes, detects the layout, reads every data record (the header is row 1), reverses the two
// newest-first layouts and normalises the code last. Fails with Encoding, EmptyCsv (no text, or no
// accepted row), UnknownFormat or InvalidInstrumentCode, in that order of the steps.
std::expected<ParsedCsv, ImportError> parse_broker_csv(std::string_view bytes, std::string_view instrument_code);
inline std::expected<ParsedCsv, ImportError> parse_broker_csv(std::span<const std::uint8_t> bytes,
                                                              std::string_view instrument_code) {
  return parse_broker_csv(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), instrument_code);
}

}  // namespace kelvatro
