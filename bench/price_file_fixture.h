// Price files for the import benchmarks: a broker layout (Shift_JIS, the header taken from the test
// fixture so that its bytes are the tool's own) or the US layout with its adjusted close, one row per
// weekday.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
      text += day + "," + cell(open * 10) + "," + cell(high * 10) + "," + cell(low * 10) + "," + cell(close * 10) + "," +
              cell(close * 9) + "," + volume + "\n";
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

}  // namespace kelvatro::bench
