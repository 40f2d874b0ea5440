// Deterministic synthetic daily bars for the engine benchmarks: a random walk of prices with two fraction
// digits around 2,500, highs and lows a little outside the close, the same series on every run; and a
// US-shaped history with six fraction digits, raw or adjusted by its own adjusted closes.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "core/decimal.h"
#include "market/adjusted_prices.h"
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

// A US portal history of `count` days: raw prices in millionths wandering around 150 (every digit in use,
// the open a small gap from the previous close), and an adjusted close of close x F rounded half to even
// to six digits, where F steps up by 0.004 each quarter of 63 days from 0.840 to 0.996 and starts again
// (a dividend's share taken off the earlier days; the cycle keeps long series in range), F = 1 on the
// last quarter. `adjusted` gives the series a run on the adjusted prices reads, each day made by
// file_adjusted_day as the import makes it: prices times adjusted close / close, 28-digit decimals.
inline std::vector<DailyPrice> us_history_bars(std::size_t count, bool adjusted) {
  std::vector<DailyPrice> bars(count);
  std::uint64_t state = 0xD1B54A32D192ED03ull;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::int64_t>(state >> 33);
  };
  auto micros = [](std::int64_t value) {
    return *Decimal::from_parts(static_cast<unsigned __int128>(value), 6, false);
  };
  const std::size_t quarters = (count + 62) / 63;
  std::int64_t close = 150'000'000;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t open = std::max<std::int64_t>(1'000'000, close + next() % 600'001 - 300'000);
    // A walk drawn back toward 150, so that a long series trades as often per bar as a short one.
    close = std::max<std::int64_t>(1'000'000, close + next() % 4'000'001 - 2'000'000 - (close - 150'000'000) / 256);
    const std::int64_t high = std::max(open, close) + next() % 1'500'000;
    const std::int64_t low = std::max<std::int64_t>(500'000, std::min(open, close) - next() % 1'500'000);
    const std::size_t quarter = i / 63;
    const std::int64_t f_ppb = quarter + 1 == quarters ? 1'000'000'000 : 840'000'000 + 4'000'000 * (quarter % 40);
    const __int128 scaled = static_cast<__int128>(close) * f_ppb;
    std::int64_t adj = static_cast<std::int64_t>(scaled / 1'000'000'000);
    const std::int64_t rest = static_cast<std::int64_t>(scaled % 1'000'000'000);
    if (rest > 500'000'000 || (rest == 500'000'000 && (adj & 1) != 0)) ++adj;
    Date date = Date::from_ymd(1990, 1, 2);
    date.days += std::chrono::days(static_cast<int>(i));
    const std::int64_t volume = 1'000'000 + next() % 5'000'000;
    DailyPrice& bar = bars[i];
    bar.date = date;
    if (!adjusted) {
      bar.open = micros(open);
      bar.high = micros(high);
      bar.low = micros(low);
      bar.close = micros(close);
      bar.volume = volume;
      continue;
    }
    const auto day =
        *file_adjusted_day({1, date, micros(open), micros(high), micros(low), micros(close), volume, micros(adj)});
    bar.open = day.adj_open;
    bar.high = day.adj_high;
    bar.low = day.adj_low;
    bar.close = day.adj_close;
    bar.volume = day.adj_volume;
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
