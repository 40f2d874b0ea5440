// Row reader of the investing_com layout. Its close stands before the other prices, and the cells are
// read in column order, so a bad close hides a bad open.
#include "adapters/investing_parser.h"

#include "adapters/cells.h"
#include "core/try.h"

namespace kelvatro {

BrokerRowResult read_investing_row(const CsvRecord& record, std::uint64_t row) {
  BrokerRow result;
  KELVATRO_TRY(date, parse_date_field(field(record, 0), row, "%m/%d/%Y"));
  KELVATRO_TRY(close, parse_price_field(field(record, 1), row, "close"));
  KELVATRO_TRY(open, parse_price_field(field(record, 2), row, "open"));
  KELVATRO_TRY(high, parse_price_field(field(record, 3), row, "high"));
  KELVATRO_TRY(low, parse_price_field(field(record, 4), row, "low"));
  KELVATRO_TRY(volume, parse_abbreviated_volume(field(record, 5), row));
  result.price = ParsedPriceRow{*date, *open, *high, *low, *close, *volume};
  return result;
}

}  // namespace kelvatro
