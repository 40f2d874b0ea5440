// The international price portal's layout, `investing_com`: dates written "%m/%d/%Y", the close first
// (header "Price") and open, high, low after it, abbreviated volumes ("1.2M"), newest day first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapters/broker_row.h"

namespace kelvatro {

inline constexpr std::size_t kInvestingMinColumns = 6;

// Date (0), close (1), open (2), high (3), low (4), volume (5, abbreviated; "-" is 0).
BrokerRowResult read_investing_row(const CsvRecord& record, std::uint64_t row);

}  // namespace kelvatro
