// A memo edit's wait while two importers keep the dispatcher busy: each importer sends a broker file of
// `rows` days through import_csv_file and sends the next as soon as the last has replied, so two imports
// are queued or storing all the time; meanwhile the benchmark sends memo edits one by one, a few
// milliseconds apart, and times each from its send to its reply (manual time: one iteration, one edit).
// Counters: the edits' median and slowest wait, and the imports stored per second meanwhile.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/state.h"
#include "database/encrypted_connection.h"
#include "database/migrations.h"
#include "database/sqlite.h"
#include "dispatch/dispatcher.h"
#include "price_file_fixture.h"

namespace kelvatro {
namespace {

using Clock = std::chrono::steady_clock;

// The import's argument object as the page sends it: the file as a byte list, then the texts.
std::string import_payload(const std::string& file, const std::string& code) {
  std::string text = R"({"fileBytes":[)";
  text.reserve(file.size() * 4 + 128);
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(static_cast<unsigned char>(file[i]));
  }
  return text + R"(],"instrumentCode":")" + code + R"("})";
}

// Sends one call and waits for its reply.
InvokeReply send(const CommandHandler& handler, std::string command, std::string payload) {
  auto promise = std::make_shared<std::promise<InvokeReply>>();
  std::future<InvokeReply> reply = promise->get_future();
  if (!handler(InvokeCall{std::move(command),
                          std::move(payload),
                          [promise](InvokeReply answer) { promise->set_value(std::move(answer)); },
                          {}})) {
    return InvokeReply{false, "not found"};
  }
  return reply.get();
}

void BM_MemoEditWhileTwoImportersQueue(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvatro-write-wait-bench-XXXXXX").string();
  const std::filesystem::path dir = mkdtemp(pattern.data());
  {
    auto db = open_database(dir / "kelvatro.db",
                            SecretText("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    if (!db || !run_migrations(db->get())) {
      state.SkipWithError("cannot open the benchmark database");
      return;
    }
    auto managed = std::make_shared<ManagedState>();
    managed->db = std::make_shared<DbState>();
    managed->db->connection = std::move(*db);
    managed->registry = std::make_shared<BacktestRegistry>();
    const char* seed =
        "INSERT INTO instruments (id, code, name, market_code) VALUES (1, '7203', 'Toyota', 'TSE');"
        "INSERT INTO backtests (id, name, instrument_id, status, from_date, to_date, strategy_type, params_json, "
        "initial_cash, engine_version, adjustment_method) VALUES (1, 'run', 1, 'completed', '2023-01-04', "
        "'2023-12-29', 'buy_and_hold', '{}', '1000000', '1.0.0', 'split_only')";
    if (!execute_batch(managed->db->connection.get(), seed)) {
      state.SkipWithError("cannot seed the benchmark database");
      return;
    }
    CommandHandler handler = make_command_dispatcher(managed);

    const std::string file = bench::price_file(rows, false);
    std::atomic<bool> stop = false;
    std::atomic<int> imported = 0;
    std::atomic<int> failed = 0;
    // Each importer its own instrument; after its first file each import is a top-up of the same days.
    auto importer = [&](std::string code) {
      const std::string payload = import_payload(file, code);
      while (!stop) {
        InvokeReply reply = send(handler, "import_csv_file", payload);
        (reply.ok ? imported : failed) += 1;
      }
    };
    std::thread first(importer, "8001");
    std::thread second(importer, "8002");
    // Both importers' first files stored, so that every edit meets imports of the same kind.
    while (imported < 2 && failed == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::vector<double> waits;
    const int imported_before = imported;
    const Clock::time_point started = Clock::now();
    int edit = 0;
    for (auto _ : state) {
      const std::string payload = R"({"backtestId":1,"memo":"edit )" + std::to_string(++edit) + R"("})";
      const Clock::time_point sent = Clock::now();
      InvokeReply reply = send(handler, "update_backtest_memo", payload);
      const double wait = std::chrono::duration<double>(Clock::now() - sent).count();
      if (!reply.ok) state.SkipWithError(reply.json.c_str());
      state.SetIterationTime(wait);
      waits.push_back(wait);
      std::this_thread::sleep_for(std::chrono::milliseconds(7));  // the next edit at another moment
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const int imports_meanwhile = imported - imported_before;
    stop = true;
    first.join();
    second.join();
    handler = nullptr;
    if (failed > 0) state.SkipWithError("an import failed");

    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
      state.counters["median_ms"] = waits[waits.size() / 2] * 1000;
      state.counters["slowest_ms"] = waits.back() * 1000;
    }
    state.counters["imports_per_s"] = imports_meanwhile / seconds;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MemoEditWhileTwoImportersQueue)
    ->Arg(20000)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoEditWhileTwoImportersQueue)
    ->Arg(100000)
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro
