// The small readers every import path shares: the stored form of an instrument code, one cell of a row
// as a date, a price or a volume, and the consistency check of one parsed row. Each failure is an
// ImportError value; which failures skip a row and which end an import is the callers' choice.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "adapters/import_records.h"
#include "core/date.h"
#include "core/decimal.h"

namespace kelvatro {

// Trims, drops one market suffix (".T", ".t", ".US", ".us", ".NYSE", ".NASDAQ", case-sensitive), drops
// leading zeros of an all-digit code ("0001" -> "1", "" -> "0") or upper-cases any other code. Fails with
// InvalidInstrumentCode holding "empty" for a blank code, or the code as sent when the result holds
// anything but ASCII letters, digits and ".".
std::expected<std::string, ImportError> normalize_instrument_code(std::string_view code);

// "%Y年%m月%d日" after trimming, full-width digits read as ASCII ones. DateParse holds the untrimmed cell.
std::expected<Date, ImportError> parse_japanese_date(std::string_view cell, std::uint64_t row);
// The trimmed cell read whole by `pattern` ("%Y-%m-%d", "%Y/%m/%d", "%m/%d/%Y", "%d/%m/%Y").
std::expected<Date, ImportError> parse_date_field(std::string_view cell, std::uint64_t row, std::string_view pattern);

// The trimmed cell without its commas as an exact decimal keeping its written scale ("1,234.50" ->
// 1234.50). "-", "--", "NA", "N/A" and "n/a" give NoTradeData; anything else that does not read gives
// NumberParse with `column` and the cell as given.
std::expected<Decimal, ImportError> parse_price_field(std::string_view cell, std::uint64_t row,
                                                      std::string_view column);
// The trimmed cell without its commas as a signed 64-bit integer ("+1,000" -> 1000, "-5" -> -5).
std::expected<std::int64_t, ImportError> parse_volume_field(std::string_view cell, std::uint64_t row);
// As parse_volume_field, but "" and "-" are 0 and a final K, M or B (either case) multiplies the decimal
// before it by a thousand, a million or a billion, truncated toward zero ("1.2345K" -> 1234).
std::expected<std::int64_t, ImportError> parse_abbreviated_volume(std::string_view cell, std::uint64_t row);

// nullopt for a consistent row, else the message of the first failed check: low <= open and close,
// high >= open and close, volume >= 0.
std::optional<std::string> validate_ohlc(const ParsedPriceRow& row);

// nullopt when open, high, low and close are all above zero, else "Open (0) must be > 0" for the first
// that is not. A zero or negative price is no price a day can trade at; the rows with one are skipped.
std::optional<std::string> check_positive_prices(const ParsedPriceRow& row);

}  // namespace kelvatro
