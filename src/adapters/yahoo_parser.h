// The two price-portal layouts of the Yahoo family: `yahoo_finance_vip` (Japanese headers, dates written
// "2024年1月5日", the volume in column 5, the adjusted close in column 6, newest day first) and
// `yahoo_finance_us` (ISO dates, the adjusted close in column 5, the volume in column 6, oldest day
// first). Each reads one data record with its adjusted close; parse_broker_csv does the rest.
#pragma once

#include <cstddef>
#include <cstdint>

#include "adapters/broker_row.h"

namespace kelvatro {

inline constexpr std::size_t kYahooVipMinColumns = 7;
inline constexpr std::size_t kYahooUsMinColumns = 7;

// Date (0, Japanese form), open (1), high (2), low (3), close (4), volume (5), adjusted close (6); an
// adjusted close not above zero fails with Ohlc "Adj Close is zero or negative: {}".
BrokerRowResult read_yahoo_vip_row(const CsvRecord& record, std::uint64_t row);

// Date (0, "%Y-%m-%d"), open (1), high (2), low (3), close (4), adjusted close (5), volume (6); an adjusted
// close not above zero fails with Ohlc "Adj Close is zero or negative: {}".
BrokerRowResult read_yahoo_us_row(const CsvRecord& record, std::uint64_t row);

}  // namespace kelvatro
