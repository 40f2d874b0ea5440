// Rows of one price file that share a date. The database keeps one row per instrument and day, the later
// in the order of the rows, so each row another one replaces is named in a warning and is not counted
// among the rows an import stores.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "adapters/import_records.h"

namespace kelvatro {

// `rows` in the order they are stored, `row_numbers[i]` the file's row number of rows[i]. Appends to
// `warnings`, in file order, "Row {n}: repeated date {date}; row {m} is stored instead" for each row n
// that a later row m of the same date replaces, and returns how many rows that is.
std::uint64_t note_repeated_dates(std::span<const ParsedPriceRow> rows, std::span<const std::uint64_t> row_numbers,
                                  std::vector<std::string>& warnings);

}  // namespace kelvatro
