// The whole price-file import command (decode, parse, diagnose, store, rebuild) into an encrypted
// database: Shift_JIS broker files of 5,000 and 100,000 trading days for a new instrument with one split
// and one dividend, a 5,000-day US file that brings its own adjusted close, and a top-up of that history.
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

#include "commands/market/price_import_commands.h"
#include "commands/state.h"
#include "database/corporate_actions.h"
#include "database/encrypted_connection.h"
#include "database/instruments.h"
#include "database/migrations.h"
#include "price_file_fixture.h"

namespace kelvatro {
namespace {

using bench::price_file;

// An instrument about to receive its first import, with a 2:1 split and a dividend mid-series.
bool prepare_instrument(sqlite3* db, const std::string& code) {
  NewInstrument instrument;
  instrument.code = code;
  instrument.name = "Bench " + code;
  auto stored = upsert_instrument(db, instrument);
  if (!stored) return false;
  const NewCorporateAction actions[] = {
      {stored->id, CorporateActionType::Split, Date::from_ymd(1910, 6, 1), Decimal::from_i64(2), std::nullopt,
       std::nullopt},
      {stored->id, CorporateActionType::Dividend, Date::from_ymd(1912, 3, 1), std::nullopt, Decimal::from_i64(25),
       std::nullopt},
  };
  for (const auto& action : actions) {
    if (!upsert_corporate_action(db, action)) return false;
  }
  return true;
}

// `body` with one long-lived encrypted database, as the application has its one connection, in a folder
// of its own that is removed afterwards.
template <class Body>
void with_bench_database(benchmark::State& state, Body body) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-import-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    auto db = open_database(dir / "kelvatro.db",
                            SecretText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    if (db && run_migrations(db->get())) {
      DbState shared;
      shared.connection = std::move(*db);
      body(shared);
    } else {
      state.SkipWithError("cannot open the benchmark database");
    }
  }
  std::filesystem::remove_all(dir);
}

// Each run imports the file as a new instrument; the database grows by one instrument's prices per run.
void run_import(benchmark::State& state, int days, bool us_layout) {
  const std::string file = price_file(days, us_layout);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  with_bench_database(state, [&](DbState& shared) {
    int run = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const std::string code = std::to_string(1000 + run++);
      if (!prepare_instrument(shared.connection.get(), code)) {
        state.SkipWithError("cannot create the instrument");
        break;
      }
      state.ResumeTiming();
      CommandReply reply = import_csv_file(shared, bytes, code, std::nullopt, std::nullopt, std::nullopt, false);
      if (!reply) state.SkipWithError(reply.error().text.c_str());
      // What the dispatcher does after the reply: the copy of the log into the file is part of the work.
      fold_owed_log(shared);
      benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations() * days);
  });
}

// The header and the lines [from, to) of a US history file of `days` days.
std::string us_file_lines(int days, int from, int to) {
  const std::string whole = bench::us_history_file(days);
  std::size_t at = whole.find('\n') + 1;
  std::string out = whole.substr(0, at);
  for (int line = 0; line < to && at < whole.size(); ++line) {
    const std::size_t end = whole.find('\n', at) + 1;
    if (line >= from) out.append(whole, at, end - at);
    at = end;
  }
  return out;
}

// A top-up of a kept 5,000-day US history: its last 250 days again and 63 more, as the portal gives them
// a quarter later. `after_dividend`: downloaded after the quarter's dividend, every adjusted close of the
// top-up stands 0.5 % lower than the kept file's on the days they share, and the 4,750 kept days it does
// not give follow it; otherwise the same days come from a file of the kept history's own basis.
void run_us_top_up(benchmark::State& state, bool after_dividend) {
  const std::string history = us_file_lines(5000, 0, 5000);
  const std::string top_up = after_dividend ? us_file_lines(5063, 4750, 5063) : us_file_lines(5000, 4750, 5000);
  auto bytes = [](const std::string& text) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  with_bench_database(state, [&](DbState& shared) {
    int run = 0;
    for (auto _ : state) {
      state.PauseTiming();
      const std::string code = std::to_string(2000 + run++);
      CommandReply kept =
          import_csv_file(shared, bytes(history), code, std::nullopt, std::nullopt, std::nullopt, false);
      fold_owed_log(shared);
      if (!kept) {
        state.SkipWithError(kept.error().text.c_str());
        break;
      }
      state.ResumeTiming();
      CommandReply reply =
          import_csv_file(shared, bytes(top_up), code, std::nullopt, std::nullopt, std::nullopt, false);
      if (!reply) state.SkipWithError(reply.error().text.c_str());
      fold_owed_log(shared);
      benchmark::DoNotOptimize(reply);
    }
  });
}

void BM_ImportBrokerFile5000(benchmark::State& state) { run_import(state, 5000, false); }
void BM_ImportBrokerFile100000(benchmark::State& state) { run_import(state, 100000, false); }
void BM_ImportUsFile5000(benchmark::State& state) { run_import(state, 5000, true); }

BENCHMARK(BM_ImportBrokerFile5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBrokerFile100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportUsFile5000)->Unit(benchmark::kMillisecond);
void BM_ImportUsTopUpSameBasis(benchmark::State& state) { run_us_top_up(state, false); }
void BM_ImportUsTopUpAfterADividend(benchmark::State& state) { run_us_top_up(state, true); }
BENCHMARK(BM_ImportUsTopUpSameBasis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportUsTopUpAfterADividend)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro
