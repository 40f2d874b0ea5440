// Cost of the decimal operations the engine runs millions of times per backtest: price-sized additions,
// products and quotients, plus writing and reading the text form. Also a few wide-path cases (28-digit
// quotients, products that must round) so that a regression there shows up too.
#include <benchmark/benchmark.h>

#include <string>

#include "core/decimal.h"

namespace {

using kelvatro::Decimal;

Decimal dec(const char* text) { return *kelvatro::parse_decimal(text); }

void BM_DecimalAdd(benchmark::State& state) {
  const Decimal a = dec("1234.5"), b = dec("0.25");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::checked_add(a, b));
  }
}
BENCHMARK(BM_DecimalAdd);

void BM_DecimalAddMixedScale(benchmark::State& state) {
  const Decimal a = dec("1234567.5"), b = dec("0.0000000000000000000001");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::checked_add(a, b));
  }
}
BENCHMARK(BM_DecimalAddMixedScale);

void BM_DecimalMul(benchmark::State& state) {
  const Decimal a = dec("1234.5"), b = dec("0.001");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::checked_mul(a, b));
  }
}
BENCHMARK(BM_DecimalMul);

void BM_DecimalMulRounding(benchmark::State& state) {
  const Decimal a = dec("0.6666666666666666666666666667"), b = dec("1234.5678");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::checked_mul(a, b));
  }
}
BENCHMARK(BM_DecimalMulRounding);

void BM_DecimalDivExact(benchmark::State& state) {
  const Decimal a = dec("1234.50"), b = dec("0.5");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::checked_div(a, b));
  }
}
BENCHMARK(BM_DecimalDivExact);

void BM_DecimalDivRepeating(benchmark::State& state) {
  const Decimal a = dec("1234.5"), b = dec("7");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::checked_div(a, b));
  }
}
BENCHMARK(BM_DecimalDivRepeating);

void BM_DecimalDivWide(benchmark::State& state) {
  const Decimal a = dec("1234.5678"), b = dec("0.00000000000013");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::checked_div(a, b));
  }
}
BENCHMARK(BM_DecimalDivWide);

void BM_DecimalToString(benchmark::State& state) {
  const Decimal a = dec("-1234567.8901");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::to_string(a));
  }
}
BENCHMARK(BM_DecimalToString);

void BM_DecimalAppend(benchmark::State& state) {
  const Decimal a = dec("0.6666666666666666666666666667");
  std::string out;
  out.reserve(64);
  for (auto _ : state) {
    out.clear();
    kelvatro::append_decimal(out, a);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DecimalAppend);

void BM_DecimalParse(benchmark::State& state) {
  const std::string text = "1523.50";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::parse_decimal(text));
  }
}
BENCHMARK(BM_DecimalParse);

void BM_DecimalParseLong(benchmark::State& state) {
  const std::string text = "-7.92281625142643375935439503354";
  for (auto _ : state) {
    benchmark::DoNotOptimize(kelvatro::parse_decimal(text));
  }
}
BENCHMARK(BM_DecimalParseLong);

void BM_DecimalCompareMixedScale(benchmark::State& state) {
  const Decimal a = dec("1234.50"), b = dec("1234.5");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a < b);
  }
}
BENCHMARK(BM_DecimalCompareMixedScale);

}  // namespace
