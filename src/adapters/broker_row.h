// What the row reader of one broker layout gives for a data record: the day's prices and, for the two
// portal layouts that carry it, the file's adjusted close. Shared by the layout parsers and parse_broker_csv.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "adapters/csv_reader.h"
#include "adapters/import_records.h"

namespace kelvatro {

struct BrokerRow {
  ParsedPriceRow price;
  std::optional<Decimal> adjusted_close;
};

using BrokerRowResult = std::expected<BrokerRow, ImportError>;

// Reads open, high, low and close from columns 1 to 4, in that order, into `price`; the first cell that
// fails is the result. The caller has checked that the record has the columns.
std::optional<ImportError> read_prices_in_columns_1_to_4(const CsvRecord& record, std::uint64_t row,
                                                         ParsedPriceRow& price);

}  // namespace kelvatro
