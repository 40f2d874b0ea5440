// Bulk write of raw prices: 5,000 rows upserted into an encrypted temporary database, one statement
// prepared per call and run once per row inside one savepoint. The first run inserts the days, every later run updates
// them in place.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "database/data_sources.h"
#include "database/encrypted_connection.h"
#include "database/instruments.h"
#include "database/migrations.h"
#include "database/prices.h"

namespace kelvatro {
namespace {

void BM_UpsertRawPrices5000(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    auto db = open_database(dir / "kelvatro.db",
                            SecretText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    if (!db || !run_migrations(db->get())) {
      state.SkipWithError("cannot open the benchmark database");
      return;
    }
    NewInstrument instrument;
    instrument.code = "7203";
    instrument.name = "Toyota";
    auto stored = upsert_instrument(db->get(), instrument);
    auto source =
        insert_data_source(db->get(), {DataSourceType::SbiHyperSbi2, "SBI", std::nullopt, std::nullopt, true});
    if (!stored || !source) {
      state.SkipWithError("cannot create the instrument");
      return;
    }

    std::vector<NewRawPrice> rows;
    rows.reserve(5000);
    const Date first = Date::from_ymd(2000, 1, 3);
    for (int i = 0; i < 5000; ++i) {
      const Decimal close = *Decimal::from_parts(250000 + static_cast<unsigned>(i) * 7, 2, false);
      rows.push_back(
          {stored->id, Date{first.days + std::chrono::days{i}}, close, close, close, close, 1000 + i, source->id});
    }
    for (auto _ : state) {
      auto written = upsert_raw_prices(db->get(), rows);
      if (!written) state.SkipWithError(written.error().text.c_str());
      benchmark::DoNotOptimize(written);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UpsertRawPrices5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro
