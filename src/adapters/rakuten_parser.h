// The layout of the first Japanese broker's trading tool, `rakuten_marketspeed2`: dates "%Y/%m/%d",
// open to close in columns 1 to 4, the change from the day before in column 5, the volume in column 6,
// the traded value after it; oldest day first. Files come as Shift_JIS with CRLF line ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapters/broker_row.h"

namespace kelvatro {

inline constexpr std::size_t kRakutenMinColumns = 8;

// Date (0), open (1), high (2), low (3), close (4), volume (6).
BrokerRowResult read_rakuten_row(const CsvRecord& record, std::uint64_t row);

}  // namespace kelvatro
