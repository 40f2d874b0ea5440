// The layout of the second Japanese broker's trading tool, `sbi_hyper_sbi2`: dates "%Y/%m/%d", open to
// close in columns 1 to 4, the volume in column 9 (the columns between, the VWAP among them, are not
// read); oldest day first. Files come as Shift_JIS with CRLF line ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapters/broker_row.h"

namespace kelvatro {

inline constexpr std::size_t kSbiMinColumns = 10;

// Date (0), open (1), high (2), low (3), close (4), volume (9).
BrokerRowResult read_sbi_row(const CsvRecord& record, std::uint64_t row);

}  // namespace kelvatro
