// Row reader of the sbi_hyper_sbi2 layout; columns 5 to 8 are not read.
#include "adapters/sbi_parser.h"

#include "adapters/cells.h"
#include "core/try.h"

namespace kelvatro {

BrokerRowResult read_sbi_row(const CsvRecord& record, std::uint64_t row) {
  BrokerRow result;
  KELVATRO_TRY(date, parse_date_field(field(record, 0), row, "%Y/%m/%d"));
  result.price.date = *date;
  if (auto error = read_prices_in_columns_1_to_4(record, row, result.price)) return std::unexpected(std::move(*error));
  KELVATRO_TRY(volume, parse_volume_field(field(record, 9), row));
  result.price.volume = *volume;
  return result;
}

}  // namespace kelvatro
