// Small builders shared by the order-loop, fill and metrics tests: decimals and bars from text, a
// day-numbered calendar from 2024-01-01, signals from a string of B / S / H letters, and a configuration
// with no costs, lot 1 and Market orders that each test changes where it matters.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_config.h"
#include "engine/engine_error.h"
#include "model/market.h"
#include "tests/support/checked_values.h"

namespace kelvatro::testing {

inline std::string text(const Decimal& value) { return to_string(value); }

// Day 0 is 2024-01-01.
inline Date day(int n) {
  Date date = Date::from_ymd(2024, 1, 1);
  date.days += std::chrono::days(n);
  return date;
}

struct Ohlc {
  const char* open;
  const char* high;
  const char* low;
  const char* close;
};

// Bar i is dated day(i).
inline std::vector<DailyPrice> bars_of(std::initializer_list<Ohlc> rows) {
  std::vector<DailyPrice> out;
  for (const Ohlc& r : rows) {
    DailyPrice bar;
    bar.date = day(static_cast<int>(out.size()));
    bar.open = dec(r.open);
    bar.high = dec(r.high);
    bar.low = dec(r.low);
    bar.close = dec(r.close);
    out.push_back(bar);
  }
  return out;
}

// `count` bars that all open, close and trade at `price`.
inline std::vector<DailyPrice> flat_bars(std::size_t count, const char* price) {
  std::vector<DailyPrice> out;
  for (std::size_t i = 0; i < count; ++i) {
    DailyPrice bar;
    bar.date = day(static_cast<int>(i));
    bar.open = bar.high = bar.low = bar.close = dec(price);
    out.push_back(bar);
  }
  return out;
}

inline std::vector<Signal> signals_of(std::string_view letters) {
  std::vector<Signal> out;
  for (char c : letters) out.push_back(c == 'B' ? Signal::Buy : c == 'S' ? Signal::Sell : Signal::Hold);
  return out;
}

inline EngineConfig plain_config(const char* initial_cash = "1000000") {
  EngineConfig config;
  config.backtest_id = 7;
  config.instrument_id = 3;
  config.initial_cash = dec(initial_cash);
  config.commission = {dec("0"), dec("0")};
  config.slippage = {dec("0")};
  config.position_sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
  config.lot_size = 1;
  config.order_validity_days = 1;
  return config;
}

inline EngineConfig fixed_shares_config(std::int64_t shares) {
  EngineConfig config = plain_config();
  config.position_sizing = {SizingType::FixedShares, shares, std::nullopt};
  return config;
}

}  // namespace kelvatro::testing
