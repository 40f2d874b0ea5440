// The dispatcher's heaviest argument: a 10 MB price file sent as `fileBytes`, a JSON array of about
// 40 MB. Measures splitting the payload and reading the byte list, the work done before an import's
// body starts (target: 100 ms or less on one core).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "commands/argument_readers.h"

namespace kelvatro {
namespace {

constexpr std::size_t kFileBytes = 10 * 1024 * 1024;

// The payload as the page sends an import: the byte list first, then the text arguments.
std::string import_payload() {
  std::string text = R"({"fileBytes":[)";
  text.reserve(kFileBytes * 4 + 128);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < kFileBytes; ++i) {
    seed = seed * 1664525u + 1013904223u;  // every byte value, in no order
    if (i > 0) text += ',';
    text += std::to_string(seed >> 24);
  }
  text += R"(],"instrumentCode":"7203","instrumentName":null,"instrumentType":null,"marketName":null})";
  return text;
}

void BM_DecodeTenMegabyteFileBytes(benchmark::State& state) {
  const std::string payload = import_payload();
  const ManagedState shared;
  const AppHandle app;
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = payload;  // the call owns its payload; the copy is not the dispatcher's work
    state.ResumeTiming();
    CommandPayload split = split_command_payload(std::move(text));
    CommandCall call{"import_csv_file", split, shared, app};
    auto bytes = arg_byte_list(call, "fileBytes");
    if (!bytes || bytes->size() != kFileBytes) state.SkipWithError("the byte list did not read");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(payload.size()));
}
BENCHMARK(BM_DecodeTenMegabyteFileBytes)->Unit(benchmark::kMillisecond);

// The two halves of the above: finding the top-level entries, and reading the list once found.
void BM_SplitTenMegabytePayload(benchmark::State& state) {
  const std::string payload = import_payload();
  for (auto _ : state) {
    state.PauseTiming();
    std::string text = payload;
    state.ResumeTiming();
    CommandPayload split = split_command_payload(std::move(text));
    benchmark::DoNotOptimize(split);
  }
}
BENCHMARK(BM_SplitTenMegabytePayload)->Unit(benchmark::kMillisecond);

void BM_ReadTenMegabyteByteList(benchmark::State& state) {
  const ManagedState shared;
  const AppHandle app;
  const CommandPayload split = split_command_payload(import_payload());
  const CommandCall call{"import_csv_file", split, shared, app};
  for (auto _ : state) {
    auto bytes = arg_byte_list(call, "fileBytes");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadTenMegabyteByteList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvatro
