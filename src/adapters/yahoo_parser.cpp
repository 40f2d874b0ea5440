// Row readers of the two Yahoo layouts. The cells are read in column order and the first failure wins, so
// a bad date hides a bad price later in the same record.
#include "adapters/yahoo_parser.h"

#include "adapters/cells.h"

namespace kelvatro {

BrokerRowResult read_yahoo_vip_row(const CsvRecord& record, std::uint64_t row) {
  BrokerRow result;
  auto date = parse_japanese_date(field(record, 0), row);
  if (!date) return std::unexpected(std::move(date.error()));
  result.price.date = *date;
  if (auto error = read_prices_in_columns_1_to_4(record, row, result.price)) return std::unexpected(std::move(*error));
  auto volume = parse_volume_field(field(record, 5), row);
  if (!volume) return std::unexpected(std::move(volume.error()));
  result.price.volume = *volume;
  return result;
}

BrokerRowResult read_yahoo_us_row(const CsvRecord& record, std::uint64_t row) {
  BrokerRow result;
  auto date = parse_date_field(field(record, 0), row, "%Y-%m-%d");
  if (!date) return std::unexpected(std::move(date.error()));
  result.price.date = *date;
  if (auto error = read_prices_in_columns_1_to_4(record, row, result.price)) return std::unexpected(std::move(*error));
  auto adjusted = parse_price_field(field(record, 5), row, "adj_close");
  if (!adjusted) return std::unexpected(std::move(adjusted.error()));
  auto volume = parse_volume_field(field(record, 6), row);
  if (!volume) return std::unexpected(std::move(volume.error()));
  result.price.volume = *volume;
  // The adjusted close becomes the divisor of the adjustment factor, so it must be positive.
  if (*adjusted <= Decimal{}) {
    return std::unexpected(ImportError::ohlc(row, "Adj Close is zero or negative: " + to_string(*adjusted)));
  }
  result.adjusted_close = *adjusted;
  return result;
}

}  // namespace kelvatro
