// Row reader of the investing_com layout. Its close stands before the other prices, and the cells are
// read in column order, so a bad close hides a bad open.
#include "adapters/investing_parser.h"

#include "adapters/cells.h"

namespace kelvatro {

BrokerRowResult read_investing_row(const CsvRecord& record, std::uint64_t row) {
  BrokerRow result;
  auto date = parse_date_field(field(record, 0), row, "%m/%d/%Y");
  if (!date) return std::unexpected(std::move(date.error()));
  auto close = parse_price_field(field(record, 1), row, "close");
  if (!close) return std::unexpected(std::move(close.error()));
  auto open = parse_price_field(field(record, 2), row, "open");
  if (!open) return std::unexpected(std::move(open.error()));
  auto high = parse_price_field(field(record, 3), row, "high");
  if (!high) return std::unexpected(std::move(high.error()));
  auto low = parse_price_field(field(record, 4), row, "low");
  if (!low) return std::unexpected(std::move(low.error()));
  auto volume = parse_abbreviated_volume(field(record, 5), row);
  if (!volume) return std::unexpected(std::move(volume.error()));
  result.price = ParsedPriceRow{*date, *open, *high, *low, *close, *volume};
  return result;
}

}  // namespace kelvatro
