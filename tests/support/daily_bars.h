// Daily bars for engine tests from closes alone: open, high and low equal to the close, one calendar day
// apart from 2000-01-03, as a generator reads them.
#pragma once

#include <chrono>
#include <vector>

#include "core/date.h"
#include "core/decimal.h"
#include "model/market.h"

namespace kelvatro::testing {

inline std::vector<DailyPrice> daily_bars_of(const std::vector<Decimal>& closes) {
  std::vector<DailyPrice> out(closes.size());
  for (std::size_t i = 0; i < closes.size(); ++i) {
    out[i].open = out[i].high = out[i].low = out[i].close = closes[i];
    out[i].date = Date::from_ymd(2000, 1, 3);
    out[i].date.days += std::chrono::days(static_cast<int>(i));
  }
  return out;
}

}  // namespace kelvatro::testing
