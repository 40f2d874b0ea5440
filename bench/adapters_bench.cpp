// Decoding and parsing speed of broker price files: a rakuten_marketspeed2 file in Shift_JIS with CRLF
// line ends, 5,000 and 100,000 rows, built in memory. Goals: decoding at 100 MB/s or more and parsing
// (decoding included) at a million rows per second or more, on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "adapters/broker_csv.h"
#include "adapters/text_decoding.h"

namespace kelvatro {
namespace {

// Header "日付,始値,高値,安値,終値,前日比,出来高,売買代金" in Shift_JIS, then `rows` ascending days.
std::string make_shift_jis_file(int rows) {
  std::string file =
      "\x93\xFA\x95\x74,\x8E\x6E\x92\x6C,\x8D\x82\x92\x6C,\x88\xC0\x92\x6C,\x8F\x49\x92\x6C,"
      "\x91\x4F\x93\xFA\x94\xE4,\x8F\x6F\x97\x88\x8D\x82,\x94\x84\x94\x83\x91\xE3\x8B\xE0\r\n";
  std::chrono::sys_days day = std::chrono::sys_days{std::chrono::year{1990} / 1 / 4};
  for (int i = 0; i < rows; ++i, day += std::chrono::days{1}) {
    std::chrono::year_month_day ymd{day};
    char line[160];
    int base = 2000 + (i * 7) % 500;
    int written = std::snprintf(line, sizeof line, "%04d/%02u/%02u,%d.5,%d,%d,%d.0,+%d,\"%d,%03d\",%d\r\n",
                                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                                static_cast<unsigned>(ymd.day()), base, base + 25, base - 10, base + 5, i % 50,
                                1 + i % 900, i % 1000, base * 1000);
    file.append(line, static_cast<std::size_t>(written));
  }
  return file;
}

void BM_DecodeShiftJisFile(benchmark::State& state) {
  const std::string file = make_shift_jis_file(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto text = decode_csv_bytes(std::string_view(file));
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_DecodeShiftJisFile)->Arg(5'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

// The worst case for the decoder: nothing but two-byte characters (日付 repeated).
void BM_DecodeShiftJisKanjiOnly(benchmark::State& state) {
  std::string file;
  for (int i = 0; i < 1'000'000; ++i) file += "\x93\xFA\x95\x74";
  for (auto _ : state) {
    auto text = decode_csv_bytes(std::string_view(file));
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_DecodeShiftJisKanjiOnly)->Unit(benchmark::kMicrosecond);

void BM_ParseBrokerCsvShiftJis(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::string file = make_shift_jis_file(rows);
  for (auto _ : state) {
    auto parsed = parse_broker_csv(std::string_view(file), "7203");
    if (!parsed || parsed->row_count != static_cast<std::uint64_t>(rows)) {
      state.SkipWithError("the generated file did not parse whole");
      break;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(file.size()));
}
BENCHMARK(BM_ParseBrokerCsvShiftJis)->Arg(5'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro
