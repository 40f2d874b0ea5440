// Deterministic synthetic daily bars for the engine benchmarks: a random walk of prices with two fraction
// digits around 2,500, highs and lows a little outside the close, the same series on every run.
#pragma once

#include <cstdint>
#include <vector>

#include "core/decimal.h"
#include "model/market.h"

namespace kelvatro::bench {

inline std::vector<DailyPrice> synthetic_bars(std::size_t count) {
  std::vector<DailyPrice> bars(count);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  std::int64_t cents = 250000;
  for (std::size_t i = 0; i < count; ++i) {
    cents += static_cast<std::int64_t>(next() % 4001) - 2000;
    if (cents < 10000) cents = 10000;
    const std::int64_t up = static_cast<std::int64_t>(next() % 3000);
    const std::int64_t down = static_cast<std::int64_t>(next() % 3000);
    DailyPrice& bar = bars[i];
    bar.date = Date::from_ymd(2000, 1, 3);
    bar.date.days += std::chrono::days(static_cast<int>(i));
    bar.close = *Decimal::from_parts(static_cast<unsigned __int128>(cents), 2, false);
    bar.open = bar.close;
    bar.high = *Decimal::from_parts(static_cast<unsigned __int128>(cents + up), 2, false);
    bar.low = *Decimal::from_parts(static_cast<unsigned __int128>(cents - down), 2, false);
    bar.volume = 1000;
  }
  return bars;
}

inline std::vector<Decimal> closes_of(const std::vector<DailyPrice>& bars) {
  std::vector<Decimal> out;
  out.reserve(bars.size());
  for (const auto& bar : bars) out.push_back(bar.close);
  return out;
}

}  // namespace kelvatro::bench
