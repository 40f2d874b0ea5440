// The whole price-file import command (decode, parse, diagnose, store, rebuild) into an encrypted
// database: Shift_JIS broker files of 5,000 and 100,000 trading days for a new instrument with one split
// and one dividend, and a 5,000-day US file that brings its own adjusted close.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>

#include "commands/price_import.h"
#include "database/corporate_actions.h"
#include "database/encrypted_connection.h"
#include "database/instruments.h"
#include "database/migrations.h"
#include "state.h"

namespace kelvatro {
namespace {

// The broker's Shift_JIS header line, taken from the test fixture so that the bytes are the tool's own.
std::string sbi_header() {
  const auto path = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "adapters" / "fixtures" /
                    "sbi_hyper_sbi2_sjis_crlf.csv";
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.substr(0, text.find('\n') + 1);
}

// Weekdays from 1900-01-01 on, with prices that wander between about 2,400 and 2,600.
std::string price_file(int days, bool us_layout) {
  std::string text = us_layout ? "Date,Open,High,Low,Close,Adj Close,Volume\n" : sbi_header();
  text.reserve(static_cast<std::size_t>(days) * 64);
  Date date = Date::from_ymd(1900, 1, 1);
  for (int i = 0; i < days; ++i) {
    while (iso_weekday(date) > 5) date.days += std::chrono::days{1};
    const int open = 2500 + (i * 37) % 100 - 50;
    const int close = 2500 + (i * 53) % 100 - 50;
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

// An instrument about to receive its first import, with a 2:1 split and a dividend mid-series.
bool prepare_instrument(sqlite3* db, const std::string& code) {
  NewInstrument instrument;
  instrument.code = code;
  instrument.name = "Bench " + code;
  auto stored = upsert_instrument(db, instrument);
  if (!stored) return false;
  const NewCorporateAction actions[] = {
      {stored->id, CorporateActionType::Split, Date::from_ymd(1910, 6, 1), Decimal::from_i64(2), std::nullopt, std::nullopt},
      {stored->id, CorporateActionType::Dividend, Date::from_ymd(1912, 3, 1), std::nullopt, Decimal::from_i64(25),
       std::nullopt},
  };
  for (const auto& action : actions) {
    if (!upsert_corporate_action(db, action)) return false;
  }
  return true;
}

// Each run imports the file as a new instrument of one long-lived database, as the application does
// with its one connection; the database grows by one instrument's prices per run.
void run_import(benchmark::State& state, int days, bool us_layout) {
  const std::string file = price_file(days, us_layout);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-import-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    auto db = open_database(dir / "kelvatro.db",
                            SecretText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    if (!db || !run_migrations(db->get())) {
      state.SkipWithError("cannot open the benchmark database");
      return;
    }
    DbState shared;
    shared.connection = std::move(*db);
    int run = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const std::string code = std::to_string(1000 + run++);
      if (!prepare_instrument(shared.connection.get(), code)) {
        state.SkipWithError("cannot create the instrument");
        break;
      }
      state.ResumeTiming();
      CommandReply reply = import_csv_file(shared, bytes, code, std::nullopt, std::nullopt, std::nullopt);
      if (!reply) state.SkipWithError(reply.error().text.c_str());
      benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations() * days);
  }
  std::filesystem::remove_all(dir);
}

void BM_ImportBrokerFile5000(benchmark::State& state) { run_import(state, 5000, false); }
void BM_ImportBrokerFile100000(benchmark::State& state) { run_import(state, 100000, false); }
void BM_ImportUsFile5000(benchmark::State& state) { run_import(state, 5000, true); }

BENCHMARK(BM_ImportBrokerFile5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBrokerFile100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportUsFile5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro
