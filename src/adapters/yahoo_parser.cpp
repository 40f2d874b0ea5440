// Row readers of the two Yahoo layouts. The cells are read in column order and the first failure wins, so
// a bad date hides a bad price later in the same record.
#include "adapters/yahoo_parser.h"

#include "adapters/cells.h"
#include "core/try.h"

namespace kelvatro {

namespace {

// The adjusted close becomes the divisor of the adjustment factor, so it must be positive. A no-trade
// marker in it drops the day as one in any other price cell does.
std::optional<ImportError> keep_adjusted_close(std::expected<Decimal, ImportError> adjusted, std::uint64_t row,
                                               BrokerRow& result) {
  if (!adjusted) return std::move(adjusted.error());
  if (*adjusted <= Decimal{}) return ImportError::ohlc(row, "Adj Close is zero or negative: " + to_string(*adjusted));
  result.adjusted_close = *adjusted;
  return std::nullopt;
}

}  // namespace

BrokerRowResult read_yahoo_vip_row(const CsvRecord& record, std::uint64_t row) {
  BrokerRow result;
  KELVATRO_TRY(date, parse_japanese_date(field(record, 0), row));
  result.price.date = *date;
  if (auto error = read_prices_in_columns_1_to_4(record, row, result.price)) return std::unexpected(std::move(*error));
  KELVATRO_TRY(volume, parse_volume_field(field(record, 5), row));
  result.price.volume = *volume;
  if (auto error = keep_adjusted_close(parse_price_field(field(record, 6), row, "adj_close"), row, result)) {
    return std::unexpected(std::move(*error));
  }
  return result;
}

BrokerRowResult read_yahoo_us_row(const CsvRecord& record, std::uint64_t row) {
  BrokerRow result;
  KELVATRO_TRY(date, parse_date_field(field(record, 0), row, "%Y-%m-%d"));
  result.price.date = *date;
  if (auto error = read_prices_in_columns_1_to_4(record, row, result.price)) return std::unexpected(std::move(*error));
  auto adjusted = parse_price_field(field(record, 5), row, "adj_close");
  if (!adjusted) return std::unexpected(std::move(adjusted.error()));
  KELVATRO_TRY(volume, parse_volume_field(field(record, 6), row));
  result.price.volume = *volume;
  if (auto error = keep_adjusted_close(std::move(adjusted), row, result)) return std::unexpected(std::move(*error));
  return result;
}

}  // namespace kelvatro
