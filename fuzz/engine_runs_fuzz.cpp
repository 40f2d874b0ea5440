// libFuzzer target for the engine's fast paths: bytes become a price series (its scale, tick and level,
// then one close move and one high/low spread per bar, a zero move making flat stretches) and a
// composition of one to three strategies with their parameters; the run with the fast paths on must equal
// the run with them off, signal for signal and digit for digit (equity, trades, figures, or the error).
// tests/fuzz/ replays the kept inputs of fuzz/corpus/engine_runs/ through this function.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/generators.h"
#include "engine/signals.h"

namespace {

using namespace kelvatro;

// Input bytes are taken strictly in order, and a read past the end gives 0 without moving `at`, so
// even an empty input still defines a composition and a run.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  // Gives 1 to `largest`, never 0, so a period drawn from it is at least 1; `largest` itself must
  // not be 0.
  std::uint32_t small(std::uint32_t largest) { return 1 + byte() % largest; }
};

// The result is dereferenced unchecked, so units and scale must be ones a Decimal can hold. 12345
// units at scale 2 make 123.45.
Decimal units_at(unsigned __int128 units, std::uint32_t scale) { return *Decimal::from_parts(units, scale, false); }

// A threshold in (0, 100) from one byte: whole, half or a third of a hundred's digit.
Decimal threshold(std::uint8_t b) {
  const char* special[] = {"33.3333333333333333333333333333", "66.6666666666666666666666666667", "0.5", "99.5"};
  // Bytes 252 to 255 pick the four special values; lower ones wrap over 1 to 99, so 98 gives 99
  // and 99 gives 1 again.
  if (b >= 252) return *parse_decimal(special[b - 252]);
  return Decimal::from_u64(1 + b % 99);
}

// The first byte picks the kind and each kind then takes its own number of bytes, so a changed
// draw shifts the meaning of everything after it in a kept input. Braced initialisers evaluate
// left to right, which fixes the order of draws within one line.
StrategyParams strategy(Reader& in) {
  switch (in.byte() % 10) {
    case 0: {
      // The second period is the first plus at least 1, so the two never coincide.
      const std::uint32_t s = in.small(10);
      return MovingAverageCrossParams{s, s + in.small(25)};
    }
    case 1:
      return BreakoutParams{in.small(25), in.small(25)};
    case 2: {
      const std::uint32_t p = in.small(20);
      Decimal a = threshold(in.byte()), b = threshold(in.byte());
      if (b < a) std::swap(a, b);
      // Two bytes of 29 both give 30, and the pair becomes 30 and 31.
      if (a == b) b = *checked_add(a, Decimal::from_u64(1));
      return RsiReversalParams{p, a, b < Decimal::from_u64(100) ? b : Decimal::from_u64(99)};
    }
    case 3:
      // One decimal place on 1 to 40 gives widths of 0.1 to 4.0.
      return BollingerBandsParams{in.small(25), *Decimal::from_parts(in.small(40), 1, false)};
    case 4: {
      // Signed, because the lower bound runs from -10 to 10; the upper lies 1 to 10 above it.
      const auto a = static_cast<std::int64_t>(in.byte() % 21) - 10;
      return DeviationRateParams{in.small(25), Decimal::from_i64(a), Decimal::from_i64(a + in.small(10))};
    }
    case 5:
      return BuyAndHoldParams{};
    case 6:
      return PeriodicBuyParams{in.small(30)};
    case 7: {
      const std::uint32_t fast = in.small(12);
      return MacdParams{fast, fast + in.small(20), in.small(10)};
    }
    case 8: {
      const std::uint32_t k = in.small(15), d = in.small(5);
      Decimal a = threshold(in.byte()), b = threshold(in.byte());
      if (b < a) std::swap(a, b);
      if (a == b) b = *checked_add(a, Decimal::from_u64(1));
      return StochasticParams{k, d, a, b < Decimal::from_u64(100) ? b : Decimal::from_u64(99)};
    }
    default:
      return DonchianBreakoutParams{in.small(25)};
  }
}

std::vector<DailyPrice> series(Reader& in) {
  const std::uint8_t shape = in.byte();
  // Scale and tick come from overlapping bits of one byte: a shape of 26 gives scale 5 and a tick
  // of 1000 units, a price step of 0.01.
  const std::uint32_t scale = shape % 7;
  unsigned __int128 tick = 1;
  for (std::uint32_t k = (shape >> 3) % 8; k > 0; --k) tick *= 10;
  // The level's eight bytes: small prices, or (top byte set) values near 64-bit mantissas.
  unsigned __int128 level = 0;
  for (int k = 0; k < 8; ++k) level = level << 8 | in.byte();
  if ((level >> 63) == 0) level %= 10'000'000;
  // Keeps the starting level above zero; small levels end up in 1 to 10,000,000.
  level += 1;
  std::vector<DailyPrice> bars;
  // A bar needs both of its bytes, so an odd last byte is left unread; too short an input gives an
  // empty series, which is run as well.
  while (in.at + 2 <= in.size && bars.size() < 2000) {
    const auto move = static_cast<std::int8_t>(in.byte());
    const std::uint8_t spread = in.byte();
    const unsigned __int128 step = tick * static_cast<unsigned __int128>(move < 0 ? -move : move);
    // A fall that would reach zero or below is dropped and the close repeats: level 5 with a step
    // of 5 stays 5.
    level = move >= 0 ? level + step : step < level ? level - step : level;
    DailyPrice bar;
    bar.close = units_at(level, scale);
    // The low four bits of the spread lift the high, the upper four lower the low, both in ticks:
    // 0x21 puts the high one tick above the close and the low two below. The low stops at 0.
    bar.high = units_at(level + tick * (spread & 0xf), scale);
    const unsigned __int128 down = tick * (spread >> 4);
    bar.low = units_at(down < level ? level - down : 0, scale);
    bar.open = spread & 1 ? bar.high : bar.low;
    bar.date = Date::from_ymd(2015, 6, 1);
    // One calendar day per bar, weekends included, keeps the dates unique and ascending.
    bar.date.days += std::chrono::days(static_cast<int>(bars.size()));
    bars.push_back(bar);
  }
  return bars;
}

// One letter per bar's signal, so a mismatch shows its position; the "error " prefix cannot be
// mistaken for signals.
std::string signal_text(const EngineResult<std::vector<Signal>>& signals) {
  if (!signals) return "error " + engine_error_text(signals.error());
  std::string out;
  for (Signal s : *signals) out += s == Signal::Buy ? 'B' : s == Signal::Sell ? 'S' : 'H';
  return out;
}

// Flattens a whole run into one string, so equality means equal printed digits rather than
// equality within a tolerance. A trade without legs reads the same as one with empty legs.
std::string run_text(const EngineResult<BacktestOutput>& result) {
  if (!result) return "error " + engine_error_text(result.error());
  std::string out;
  for (const Decimal& e : result->equity_curve) out += to_string(e) + ',';
  for (const Trade& t : result->trades) {
    out += '|' + std::to_string(t.entry_date.days.time_since_epoch().count()) + ',' +
           std::to_string(t.exit_date.days.time_since_epoch().count()) + ',' + to_string(t.entry_price) + ',' +
           to_string(t.exit_price) + ',' + to_string(t.net_profit) + ',' + std::to_string(t.quantity) +
           (t.direction == TradeDirection::Long ? "L" : "S") + t.legs_json.value_or("");
  }
  for (const Decimal* d : {&result->total_return, &result->cagr, &result->max_drawdown, &result->win_rate,
                           &result->sharpe_ratio, &result->profit_factor, &result->avg_profit, &result->avg_loss}) {
    out += '|' + to_string(*d);
  }
  return out;
}

// Both texts are printed before the abort, which is what libFuzzer records as a crash.
void expect_same(const std::string& on, const std::string& off, const char* what) {
  if (on == off) return;
  std::fprintf(stderr, "%s differ with the fast paths on and off:\non:  %s\noff: %s\n", what, on.c_str(), off.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t head = in.byte();
  // The head byte is shared out: 0xC5 gives three strategies, mode 1, and both short selling and
  // the stop loss on.
  const std::size_t count = 1 + head % 3;
  const auto mode = static_cast<CombiningMode>((head >> 2) % 3);
  std::vector<StrategyParams> strategies;
  for (std::size_t k = 0; k < count; ++k) strategies.push_back(strategy(in));
  const std::vector<DailyPrice> bars = series(in);
  // Each strategy is compared alone first, so a difference in its signals is reported before the
  // combined run can blur its source.
  for (const StrategyParams& params : strategies) {
    expect_same(signal_text(generate_signals(bars, params, FastPaths::On)),
                signal_text(generate_signals(bars, params, FastPaths::Off)), "signals");
  }
  EngineConfig config;
  config.strategy_composition = {strategies, mode};
  // Large enough to buy at closes near 2^64 with scale 0, so the high levels can still lead to
  // trades.
  config.initial_cash = *parse_decimal("100000000000000000000000");
  config.commission = {*parse_decimal("0.001"), Decimal{}};
  config.slippage = {*parse_decimal("0.0005")};
  config.allow_short = (head & 0x40) != 0;
  if ((head & 0x80) != 0) config.stop_loss_pct = *parse_decimal("0.03");
  config.fast_paths = FastPaths::On;
  const std::string on = run_text(run_backtest_engine(bars, config, make_cancel_flag()));
  // Only this field changes between the two runs, and each gets its own cancel flag, so a
  // difference can come only from the fast paths.
  config.fast_paths = FastPaths::Off;
  const std::string off = run_text(run_backtest_engine(bars, config, make_cancel_flag()));
  expect_same(on, off, "runs");
  return 0;
}
