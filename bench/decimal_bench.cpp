// Cost of the decimal operations the engine runs millions of times per backtest: price-sized additions,
// products and quotients, plus writing and reading the text form. The Indicator and Money cases take the
// operands the engine meets on every bar (a moving sum over a period, the EMA factor and its 28-digit
// products, a ratio of two 28-digit averages, a square-root step, trade values); the others include
// wide-path cases (28-digit quotients, products that must round) so that a regression there shows up too.
#include <benchmark/benchmark.h>

#include <expected>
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

// One operation on fixed operands, so every case below is a single line.
using BinaryOperation = std::expected<Decimal, kelvatro::DecimalError> (*)(Decimal, Decimal);
void BM_DecimalOperands(benchmark::State& state, BinaryOperation operation, const char* a_text, const char* b_text) {
  const Decimal a = dec(a_text), b = dec(b_text);
  for (auto _ : state) {
    benchmark::DoNotOptimize(operation(a, b));
  }
}

// Simple moving average: a sum of two-digit prices over a period whose quotient ends two digits later, and
// one that leaves a quotient repeating to 28 digits.
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorSmaExact, kelvatro::checked_div, "35287.13", "25");
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorSmaRepeating, kelvatro::checked_div, "35287.13", "14");
// The EMA factor 2 / (n + 1), and its use: price times factor, then the 28-digit running value times one
// minus the factor.
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorEmaAlpha, kelvatro::checked_div, "2", "13");
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorEmaPrice, kelvatro::checked_mul, "2523.50",
                  "0.1538461538461538461538461538");
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorEmaCarry, kelvatro::checked_mul, "2519.654385964912280701754386",
                  "0.8461538461538461538461538462");
// RSI: the carried average times (period - 1), the ratio of two averages, and 100 over one plus that ratio.
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorRsiCarry, kelvatro::checked_mul, "12.345678901234567890123456789", "13");
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorRsiRatio, kelvatro::checked_div, "12.345678901234567890123456789",
                  "9.876543210987654321098765432");
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorRsiHundred, kelvatro::checked_div, "100",
                  "2.2499999999999999999999999999");
// A Newton step of the Bollinger square root: variance over the current 28-digit guess.
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorSqrtStep, kelvatro::checked_div, "1234.5678901234567890123456789",
                  "35.136418286444627802113863730");
// Money: price times quantity and cash plus a trade value; then two 28-digit values whose exact sum passes
// 96 bits and gives up a digit.
BENCHMARK_CAPTURE(BM_DecimalOperands, MoneyTradeValue, kelvatro::checked_mul, "2523.50", "4000");
BENCHMARK_CAPTURE(BM_DecimalOperands, MoneyCashSum, kelvatro::checked_add, "9876543210.25", "10094000.00");
BENCHMARK_CAPTURE(BM_DecimalOperands, IndicatorWideSum, kelvatro::checked_add, "2519.654385964912280701754386",
                  "388.13076923076923076923076923");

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

// The texts of a run's adjusted rows: six-decimal prices times adjusted close / close, 28 and 29 digits.
void BM_DecimalParseAdjusted(benchmark::State& state) {
  const std::string texts[] = {"26.967563378611844783004966453", "0.6730128766860338553569631807",
                               "1523.492261935510987654032187", "118.40517252906873340163957901"};
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(kelvatro::parse_decimal(text));
  }
}
BENCHMARK(BM_DecimalParseAdjusted);

void BM_DecimalCompareMixedScale(benchmark::State& state) {
  const Decimal a = dec("1234.50"), b = dec("1234.5");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a < b);
  }
}
BENCHMARK(BM_DecimalCompareMixedScale);

}  // namespace
