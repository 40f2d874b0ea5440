// The preview of a large price file in no known layout: the body on a 100 MB file (Shift_JIS, and UTF-8),
// and the whole call through the dispatcher with the wait of a health check sent right behind it, the
// wait a user sees when the preview of a big file holds the commands that answer the page.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "commands/market/csv_preview_commands.h"
#include "dispatch/dispatcher.h"

namespace kelvatro {
namespace {

constexpr std::size_t kFileBytes = 100 * 1000 * 1000;

// A file of `bytes` or a little more: a header with Japanese names (Shift_JIS when `shift_jis`, else
// UTF-8) and one row a day with a Japanese name cell, so that every part of the file needs the decoder.
std::string preview_file(std::size_t bytes, bool shift_jis) {
  // 取引日 and 銘柄 in Shift_JIS and in UTF-8.
  const std::string day_name = shift_jis ? "\x8E\xE6\x88\xF8\x93\xFA" : "\xE5\x8F\x96\xE5\xBC\x95\xE6\x97\xA5";
  const std::string share_name = shift_jis ? "\x96\xC1\x95\xBF" : "\xE9\x8A\x98\xE6\x9F\x84";
  std::string text = day_name + ",Start,Top,Bottom,Last,Turnover\r\n";
  text.reserve(bytes + 128);
  for (std::uint64_t i = 0; text.size() < bytes; ++i) {
    const std::string price = std::to_string(2400 + i % 200);
    text += std::to_string(19000101 + i % 1000000) + "," + price + "," + price + "," + price + "," + price + "," +
            share_name + std::to_string(i % 97) + "\r\n";
  }
  return text;
}

std::string preview_payload(const std::string& file) {
  std::string text = R"({"fileBytes":[)";
  text.reserve(file.size() * 4 + 64);
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(static_cast<unsigned char>(file[i]));
  }
  return text + R"(],"previewRows":100})";
}

void BM_PreviewCsvBody(benchmark::State& state, bool shift_jis) {
  const std::string file = preview_file(kFileBytes, shift_jis);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  for (auto _ : state) {
    auto preview = detect_csv_layout(bytes, 100);
    if (!preview || preview->rows.size() != 100) state.SkipWithError("the preview did not read");
    benchmark::DoNotOptimize(preview);
  }
}
BENCHMARK_CAPTURE(BM_PreviewCsvBody, ShiftJis100MB, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PreviewCsvBody, Utf8100MB, false)->Unit(benchmark::kMillisecond);

// One preview_csv_file call of the 100 MB Shift_JIS file and a health_check posted right after it,
// through the dispatcher's own table. The time measured is the health check's, from its posting to its
// reply; the preview's own time to its reply is the counter `preview_ms`. The state has no database, so
// the health check replies at once when it runs: what is measured is only the wait for its turn.
void BM_HealthCheckBehindPreview(benchmark::State& state) {
  const std::string payload = preview_payload(preview_file(kFileBytes, true));
  auto shared = std::make_shared<const ManagedState>();
  CommandHandler handler = make_command_dispatcher(shared);
  double preview_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = payload;
    std::promise<bool> previewed, checked;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point preview_end;
    handler(InvokeCall{"preview_csv_file",
                       std::move(text),
                       [&](InvokeReply reply) {
                         preview_end = std::chrono::steady_clock::now();
                         previewed.set_value(reply.ok);
                       },
                       {}});
    handler(InvokeCall{"health_check", "{}", [&](InvokeReply) { checked.set_value(true); }, {}});
    checked.get_future().wait();
    state.PauseTiming();
    if (!previewed.get_future().get()) state.SkipWithError("the preview failed");
    preview_ms += std::chrono::duration<double, std::milli>(preview_end - start).count();
    state.ResumeTiming();
  }
  state.counters["preview_ms"] = benchmark::Counter(preview_ms / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_HealthCheckBehindPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace kelvatro
