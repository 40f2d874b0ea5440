// Price files for the import benchmarks: a broker layout (Shift_JIS, the header taken from the test
// fixture so that its bytes are the tool's own) or the US layout with its adjusted close, one row per
// weekday.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/date.h"

namespace kelvatro::bench {

// The broker's Shift_JIS header line, taken from the test fixture so that the bytes are the tool's own.
inline std::string sbi_header() {
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "adapters" / "fixtures" /
                    "sbi_hyper_sbi2_sjis_crlf.csv";
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.substr(0, text.find('\n') + 1);
}

// Weekdays from 1900-01-01 on, with prices that wander between about 2,400 and 2,600; another `shift`
// gives other prices on the same dates.
inline std::string price_file(int days, bool us_layout, int shift = 0) {
  std::string text = us_layout ? "Date,Open,High,Low,Close,Adj Close,Volume\n" : sbi_header();
  text.reserve(static_cast<std::size_t>(days) * 64);
  Date date = Date::from_ymd(1900, 1, 1);
  for (int i = 0; i < days; ++i) {
    while (iso_weekday(date) > 5) date.days += std::chrono::days{1};
    const int open = 2500 + (i * 37 + shift) % 100 - 50;
    const int close = 2500 + (i * 53 + shift) % 100 - 50;
    const int high = std::max(open, close) + 12;
    const int low = std::min(open, close) - 9;
    const std::string day = format_date(date);
    const std::string volume = std::to_string(1000000 + (i * 7919) % 500000);
    auto cell = [](int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); };
    if (us_layout) {
      text += day + "," + cell(open * 10) + "," + cell(high * 10) + "," + cell(low * 10) + "," + cell(close * 10) +
              "," + cell(close * 9) + "," + volume + "\n";
    } else {
      std::string slashed = day;
      slashed[4] = slashed[7] = '/';
      text += slashed + "," + std::to_string(open) + "," + std::to_string(high) + "," + std::to_string(low) + "," +
              std::to_string(close) + "," + cell(close * 10 + 3) + ",1200,2510,2490," + volume + "\r\n";
    }
    date.days += std::chrono::days{1};
  }
  return text;
}

// A US portal's export of one share's history, as a trader downloads it: "Date,Open,High,Low,Close,Adj
// Close,Volume", one row per weekday from 2005-01-03, prices with six decimals from a random walk around
// 40 dollars, and an adjusted close below the close by the dividends paid since the day (a step of
// 0.5 % each quarter, so the oldest days are adjusted most and the last quarter not at all). The same
// generator as the host figures' (bench/host/host_figures.mjs), so both measure the same file.
inline std::string us_history_file(int days) {
  std::uint32_t seed = 2463534242u;
  auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  auto cell = [](std::int64_t micros) {
    std::string fraction = std::to_string(micros % 1000000);
    return std::to_string(micros / 1000000) + "." + std::string(6 - fraction.size(), '0') + fraction;
  };
  struct Row {
    std::int64_t open, high, low, close, volume;
  };
  std::vector<Row> rows(static_cast<std::size_t>(days));
  std::int64_t close = 40000000;
  for (Row& row : rows) {
    const std::int64_t open =
        std::max<std::int64_t>(close + static_cast<std::int64_t>(next() % 400001) - 200000, 1000000);
    close = std::max<std::int64_t>(open + static_cast<std::int64_t>(next() % 1200001) - 600000, 1000000);
    row = {open, std::max(open, close) + static_cast<std::int64_t>(next() % 500001),
           std::max<std::int64_t>(std::min(open, close) - static_cast<std::int64_t>(next() % 500001), 500000), close,
           1000000 + static_cast<std::int64_t>(next() % 49000000)};
  }
  // The factor of each day, from the last day back: one more quarterly dividend every 63 days.
  std::vector<double> factors(rows.size());
  double factor = 1;
  for (std::size_t back = 0; back < rows.size(); ++back) {
    if (back > 0 && back % 63 == 0) factor *= 0.995;
    factors[rows.size() - 1 - back] = factor;
  }
  std::string text = "Date,Open,High,Low,Close,Adj Close,Volume\n";
  text.reserve(rows.size() * 80);
  Date date = Date::from_ymd(2005, 1, 3);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    while (iso_weekday(date) > 5) date.days += std::chrono::days{1};
    const Row& row = rows[i];
    const auto adjusted = static_cast<std::int64_t>(std::llround(static_cast<double>(row.close) * factors[i]));
    text += format_date(date) + "," + cell(row.open) + "," + cell(row.high) + "," + cell(row.low) + "," +
            cell(row.close) + "," + cell(adjusted) + "," + std::to_string(row.volume) + "\n";
    date.days += std::chrono::days{1};
  }
  return text;
}

}  // namespace kelvatro::bench
