// JSON costs on the paths that carry bulk: parsing a file sent as an array of numbers (about 1 MB), writing
// an equity curve of 5,000 decimals, and writing one record of 25 mixed fields.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/json_document.h"
#include "core/json_writer.h"

namespace kelvatro {
namespace {

// About 1 MB: byte values as a file upload sends them, with some prices mixed in.
std::string number_array_text() {
  std::string text = "[";
  // The loop is bounded by the text's size, not by a count, so the result passes 1,000,000 bytes
  // by at most the last element and the closing bracket.
  for (int i = 0; text.size() < 1'000'000; ++i) {
    if (i > 0) text += ',';
    // Every eighth element is a decimal, the rest are integers from 0 to 255: i = 6 gives 6, i = 7
    // gives 1007.7, i = 255 gives 1255.55 and i = 256 wraps to 0.
    text += i % 8 == 7 ? std::to_string(1000 + i % 977) + "." + std::to_string(i % 100) : std::to_string(i % 256);
  }
  text += ']';
  return text;
}

// The text is built once, before the timed loop. Each parsed document goes out of scope inside the
// loop, so the time covers destroying it as well as parsing.
void BM_ParseNumberArray(benchmark::State& state) {
  const std::string text = number_array_text();
  for (auto _ : state) {
    auto document = parse_json_bytes(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseNumberArray)->Unit(benchmark::kMillisecond);

void BM_WriteDecimalArray(benchmark::State& state) {
  std::vector<Decimal> curve;
  for (int i = 0; i < 5000; ++i) {
    // Four digits always follow the point, since i stays below 5000: i = 0 gives 10000000.1000, i
    // = 1 gives 10000037.1001.
    curve.push_back(parse_decimal(std::to_string(10'000'000 + i * 37) + "." + std::to_string(1000 + i % 9000)).value());
  }
  std::string out;
  for (auto _ : state) {
    // Emptying the string ordinarily keeps its capacity, so later iterations mostly measure
    // formatting rather than buffer growth.
    out.clear();
    write_decimal_array(out, curve);
    benchmark::DoNotOptimize(out.data());
  }
  // The 5000 here must match the number of decimals put into the curve, or the reported rate is
  // wrong.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 5000);
}
BENCHMARK(BM_WriteDecimalArray)->Unit(benchmark::kMicrosecond);

void BM_WriteMixedObject(benchmark::State& state) {
  const Decimal amount = parse_decimal("10000000.25").value();
  const Decimal rate = parse_decimal("0.0010").value();
  const Date day = Date::from_ymd(2024, 3, 5);
  // Midnight of the day plus nine hours: 2024-03-05 09:00.
  const DateTime stamp{std::chrono::sys_days{day.days} + std::chrono::hours{9}};
  const std::string params = R"({"strategies":[{"type":"BuyAndHold"}],"combining_mode":"Any"})";
  std::string out;
  for (auto _ : state) {
    out.clear();
    JsonObjectWriter o = begin_json_object(out);
    write_i64_field(o, "id", 42);
    write_string_field(o, "name", "トヨタ 移動平均 \"5/25\"");
    write_i64_field(o, "instrument_id", 7203);
    write_string_field(o, "status", "Completed");
    write_date_field(o, "from_date", day);
    write_date_field(o, "to_date", day);
    write_string_field(o, "strategy_type", "MovingAverageCross");
    // JSON held as a string value: each of its quotes must be escaped, which plain text fields
    // don't exercise.
    write_string_field(o, "params_json", params);
    write_decimal_field(o, "initial_cash", amount);
    write_string_field(o, "commission_json", R"({"rate":"0.001","minimum":"0"})");
    write_string_field(o, "slippage_json", R"({"rate":"0.001"})");
    write_string_field(o, "engine_version", "1.0.0");
    write_i64_field(o, "lot_size", 100);
    write_i64_field(o, "order_validity_days", 1);
    write_string_field(o, "tags", "");
    write_string_field(o, "memo", "line one\nline two");
    write_bool_field(o, "is_favorite", true);
    write_string_field(o, "adjustment_method", "split_and_dividend");
    write_datetime_field(o, "created_at", stamp);
    write_optional_datetime_field(o, "completed_at", stamp);
    write_string_field(o, "position_sizing_json", R"({"sizing_type":"AllIn","fixed_shares":null,"fixed_amount":null})");
    write_optional_decimal_field(o, "take_profit_pct", rate);
    // The empty case of the optional writers, next to the filled one above.
    write_optional_decimal_field(o, "stop_loss_pct", std::nullopt);
    write_optional_string_field(o, "order_type_json", std::nullopt);
    write_bool_field(o, "allow_short", false);
    end_json_object(o);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_WriteMixedObject)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace kelvatro
