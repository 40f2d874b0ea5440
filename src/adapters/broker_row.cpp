// The price columns four of the five broker layouts share (open, high, low, close in columns 1 to 4).
#include "adapters/broker_row.h"

#include "adapters/cells.h"

namespace kelvatro {

std::optional<ImportError> read_prices_in_columns_1_to_4(const CsvRecord& record, std::uint64_t row,
                                                         ParsedPriceRow& price) {
  auto open = parse_price_field(field(record, 1), row, "open");
  if (!open) return std::move(open.error());
  auto high = parse_price_field(field(record, 2), row, "high");
  if (!high) return std::move(high.error());
  auto low = parse_price_field(field(record, 3), row, "low");
  if (!low) return std::move(low.error());
  auto close = parse_price_field(field(record, 4), row, "close");
  if (!close) return std::move(close.error());
  price.open = *open;
  price.high = *high;
  price.low = *low;
  price.close = *close;
  return std::nullopt;
}

}  // namespace kelvatro
