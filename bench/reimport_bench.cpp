// Re-importing an instrument that is already stored, against its first import: the whole import command
// into an encrypted database, for a broker file of 20,000 trading days (and 100,000 and 200,000, run one
// iteration each), imported first into a new instrument, then again unchanged, then with other prices
// on the same dates (replacing the stored days, as the user confirms). A re-import overwrites every stored day, so it
// writes over existing pages where the first import appends new ones.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "commands/market/price_import_commands.h"
#include "commands/state.h"
#include "database/encrypted_connection.h"
#include "database/migrations.h"
#include "price_file_fixture.h"

namespace kelvatro {
namespace {

enum class Import { First, SameFileAgain, OtherValuesSameDates };

std::span<const std::uint8_t> bytes_of(const std::string& file) {
  return {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
}

// Each iteration imports into a new instrument of one long-lived database, as the application does with
// its one connection; the re-import cases first store the original file untimed.
void run_reimport(benchmark::State& state, Import kind) {
  const int days = static_cast<int>(state.range(0));
  const std::string original = bench::price_file(days, false);
  const std::string changed = bench::price_file(days, false, 17);
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-reimport-bench-XXXXXX").string();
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
      const std::string code = std::to_string(1000 + run++);
      if (kind != Import::First) {
        state.PauseTiming();
        CommandReply first =
            import_csv_file(shared, bytes_of(original), code, std::nullopt, std::nullopt, std::nullopt, false);
        state.ResumeTiming();
        if (!first) {
          state.SkipWithError(first.error().text.c_str());
          break;
        }
      }
      // Other prices on the same dates are another series: the user's confirmation replaces the stored days.
      const bool other = kind == Import::OtherValuesSameDates;
      CommandReply reply = import_csv_file(shared, bytes_of(other ? changed : original), code, std::nullopt,
                                           std::nullopt, std::nullopt, other);
      if (!reply) state.SkipWithError(reply.error().text.c_str());
      benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations() * days);
  }
  std::filesystem::remove_all(dir);
}

void BM_FirstImport(benchmark::State& state) { run_reimport(state, Import::First); }
void BM_ReimportSameFile(benchmark::State& state) { run_reimport(state, Import::SameFileAgain); }
void BM_ReimportOtherValues(benchmark::State& state) { run_reimport(state, Import::OtherValuesSameDates); }

BENCHMARK(BM_FirstImport)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReimportSameFile)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReimportOtherValues)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstImport)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReimportSameFile)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReimportOtherValues)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kelvatro
