// Whole runs and indicator series, digit for digit, over fixed synthetic bars: every strategy, order type,
// sizing rule and combining mode on four price ranges (ordinary prices, mixed scales, prices beyond
// 64-bit mantissas, tiny prices of six fraction digits). Each result is written out in full (every equity
// value, trade and figure with its scale, or the error text) and hashed; the expected hashes are those of
// the engine before its fast paths, so any digit that moves shows up here with the run that moved it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/indicators.h"
#include "engine/signals.h"
#include "tests/engine/run_digest_cases.h"

namespace kelvatro {
namespace {

using namespace run_digest_cases;

// Reduces whole backtest runs and indicator series to 64-bit digests and compares them with a
// stored table. For each bar set the test takes one digest over all the indicator series and one
// for each run case, then looks each up by set name and run name. Both kinds go through text first
// and are hashed by fnv1a, so a change in digits, scale, length or error wording shows. The table
// and the generated runs must match one to one, which a final count checks.
std::string write_series(const EngineResult<IndicatorSeries>& series) {
  if (!series) return "error " + engine_error_text(series.error());
  std::string out;
  for (const auto& entry : *series) {
    // A bar without a value is written as a dash rather than skipped, so a series that starts one
    // bar earlier or later gives a different text even if its values agree.
    out += entry ? to_string(*entry) : "-";
    out += ',';
  }
  return out;
}

// The 64-bit FNV-1a hash: each byte is mixed in by exclusive or before the multiplication, which
// wraps modulo 2^64. Reading the text as unsigned char matters, since a signed byte above 127
// would be sign-extended and give a platform-dependent hash. Empty text returns the starting
// value.
std::uint64_t fnv1a(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Each run gets its own new cancel flag, and no handle to it is kept here, so this test never
// cancels a run. An engine error does not stop the test: write_output turns it into text and that
// text is hashed.
std::uint64_t run_digest(const BarSet& set, const RunCase& c) {
  return fnv1a(write_output(run_backtest_engine(set.bars, config_of(set, c), make_cancel_flag())));
}

// All series of a set are joined into one text before hashing, so a mismatch names the set but not
// the indicator. The order of the calls is part of the digest: adding a period or swapping two
// lines changes it for every set.
std::uint64_t indicators_digest(const BarSet& set) {
  std::vector<Decimal> closes, highs, lows;
  for (const DailyPrice& bar : set.bars) {
    closes.push_back(bar.close);
    highs.push_back(bar.high);
    lows.push_back(bar.low);
  }
  std::string out;
  // Every period is shorter than the smallest set of 250 bars. Period 1 is the edge case in which
  // a window holds a single bar.
  for (std::uint32_t period : {1u, 3u, 14u, 20u, 30u}) {
    out += write_series(rolling_highest(highs, period)) + write_series(rolling_lowest(lows, period));
    out += write_series(simple_moving_average(closes, period));
    out += write_series(exponential_moving_average(closes, period));
    out += write_series(relative_strength_index(closes, period));
    const auto bands = bollinger_bands(closes, period, dec("2.5"));
    // Here a failure is written as the bare word, without the engine's message, so a change in the
    // error wording does not move the digest. The single series above do include the message.
    out += bands ? write_series(bands->upper) + write_series(bands->lower) : "error";
  }
  // The periods are those of the plain macd case, and the stochastic call below uses those of the
  // plain stochastic case, so a digest that moves in both the series and the run points to the
  // indicator.
  const auto m = macd(closes, 12, 26, 9);
  out += m ? write_series(m->macd_line) + write_series(m->signal_line) + write_series(m->histogram) : "error";
  const auto st = stochastic(highs, lows, closes, 14, 3);
  out += st ? write_series(st->percent_k) + write_series(st->percent_d) : "error";
  return fnv1a(out);
}

// One row of the table; set and run together form the key and must be unique.
struct Expected {
  const char* set;
  const char* run;  // "indicators" for the series
  std::uint64_t digest;
};

// Four sets with one series row and 27 run rows each make 112 rows. Equal digests within a set are
// expected where two runs write the same text, as buy and hold and periodic do on ordinary prices.
const std::vector<Expected> kExpected = {
    {"prices", "indicators", 0xbb1546c164d6db19ull},
    {"prices", "ma 5/25", 0xf3fecb4ee2aec9edull},
    {"prices", "ma 10/30", 0x81bbf010b63b313eull},
    {"prices", "ma 3/7", 0xbf8942d2b21f6355ull},
    {"prices", "breakout", 0xe41001e8848a929aull},
    {"prices", "rsi", 0xd80572beb127d6e0ull},
    {"prices", "rsi 5", 0xfb8394afbb2f824eull},
    {"prices", "bollinger", 0x9318ab5d4fec9b9aull},
    {"prices", "bollinger 14", 0x85fe1aa9b6928757ull},
    {"prices", "deviation", 0x34e54d9402098455ull},
    {"prices", "deviation 7", 0xa019c231c7b7afd5ull},
    {"prices", "buy and hold", 0x09b8f9abc06a065dull},
    {"prices", "periodic", 0x09b8f9abc06a065dull},
    {"prices", "macd", 0xc5ca20905bacc260ull},
    {"prices", "macd 5/13/4", 0x2247badf760754dbull},
    {"prices", "stochastic", 0xe4c1b0484f6388faull},
    {"prices", "stochastic 5/2", 0x0f84d218eb4b8e13ull},
    {"prices", "donchian", 0xbc73382b414bc1dbull},
    {"prices", "three unanimous", 0x3ae401ec3aa2b90bull},
    {"prices", "three majority", 0x1d6fe95a90d3e583ull},
    {"prices", "three any", 0x6baff682239495f2ull},
    {"prices", "two majority", 0x81f9c93dd1b186c4ull},
    {"prices", "ma limit", 0x5a563cb0583c4f8dull},
    {"prices", "ma stop", 0xa9baf7a942a1bc0dull},
    {"prices", "rsi short with exits", 0x03cbe0c69cb775afull},
    {"prices", "ma short with exits", 0x9e1ef5ddf9202594ull},
    {"prices", "periodic fixed shares", 0x5a2767967a019797ull},
    {"prices", "periodic fixed amount", 0x4f7c77537adbd2d7ull},
    {"mixed scales", "indicators", 0xb435b2c2b5a11223ull},
    {"mixed scales", "ma 5/25", 0xa4787795c3a34282ull},
    {"mixed scales", "ma 10/30", 0xa671b5d5973a15d7ull},
    {"mixed scales", "ma 3/7", 0x2acd1a4305dfd885ull},
    {"mixed scales", "breakout", 0x5f2de6a8de03db8cull},
    {"mixed scales", "rsi", 0x6f1d3b08a39127d3ull},
    {"mixed scales", "rsi 5", 0xf6d2ebff73526f9dull},
    {"mixed scales", "bollinger", 0x794ecf9ef2766629ull},
    {"mixed scales", "bollinger 14", 0xcafc706468c47233ull},
    {"mixed scales", "deviation", 0x0442a2da3dcbad17ull},
    {"mixed scales", "deviation 7", 0xf365940d5a2a3ac5ull},
    {"mixed scales", "buy and hold", 0xf588d377ba2613c5ull},
    {"mixed scales", "periodic", 0xd4cec6229661674eull},
    {"mixed scales", "macd", 0x5a66e2046504e647ull},
    {"mixed scales", "macd 5/13/4", 0xe803443aaa4786fcull},
    {"mixed scales", "stochastic", 0xe11dab8f6efbdafdull},
    {"mixed scales", "stochastic 5/2", 0x1ecf9a91699d4b47ull},
    {"mixed scales", "donchian", 0xf95240dff2260b23ull},
    {"mixed scales", "three unanimous", 0x0dce2820dff51bffull},
    {"mixed scales", "three majority", 0x051901852b2441faull},
    {"mixed scales", "three any", 0xc9d6a9c2dad9fd11ull},
    {"mixed scales", "two majority", 0x0dce2820dff51bffull},
    {"mixed scales", "ma limit", 0xe72fbaf788b093ebull},
    {"mixed scales", "ma stop", 0x099d225987e666a4ull},
    {"mixed scales", "rsi short with exits", 0x8e3d1b039fbb0fc8ull},
    {"mixed scales", "ma short with exits", 0x65f989b58349397full},
    {"mixed scales", "periodic fixed shares", 0xff0e5bbaa4541b90ull},
    {"mixed scales", "periodic fixed amount", 0x9bee1243fdbbeb0aull},
    {"beyond 64 bits", "indicators", 0x892391fcb3b39200ull},
    {"beyond 64 bits", "ma 5/25", 0x39703674185a0960ull},
    {"beyond 64 bits", "ma 10/30", 0x2e98885229be8961ull},
    {"beyond 64 bits", "ma 3/7", 0x28ce590cfbc06197ull},
    {"beyond 64 bits", "breakout", 0xa6b4d769e90afd4full},
    {"beyond 64 bits", "rsi", 0x912e4bc3c9af918bull},
    {"beyond 64 bits", "rsi 5", 0x09fc7368a097cd3eull},
    {"beyond 64 bits", "bollinger", 0x27ec5864c5b0c023ull},
    {"beyond 64 bits", "bollinger 14", 0x27ec5864c5b0c023ull},
    {"beyond 64 bits", "deviation", 0xb6552d3c0c8ebbcbull},
    {"beyond 64 bits", "deviation 7", 0xb6552d3c0c8ebbcbull},
    {"beyond 64 bits", "buy and hold", 0x7b47fa17b6c5b83aull},
    {"beyond 64 bits", "periodic", 0x7b47fa17b6c5b83aull},
    {"beyond 64 bits", "macd", 0x6af27db3642b7d23ull},
    {"beyond 64 bits", "macd 5/13/4", 0x7a4697f6e6dc6bcaull},
    {"beyond 64 bits", "stochastic", 0xee58c42be3084707ull},
    {"beyond 64 bits", "stochastic 5/2", 0xc3ae0b804e2fbd9eull},
    {"beyond 64 bits", "donchian", 0xa6b4d769e90afd4full},
    {"beyond 64 bits", "three unanimous", 0xb6552d3c0c8ebbcbull},
    {"beyond 64 bits", "three majority", 0x3423316f8f1d9104ull},
    {"beyond 64 bits", "three any", 0xc476a8618d82ceb4ull},
    {"beyond 64 bits", "two majority", 0x27ec5864c5b0c023ull},
    {"beyond 64 bits", "ma limit", 0xf967fb56cf1bf979ull},
    {"beyond 64 bits", "ma stop", 0xb6552d3c0c8ebbcbull},
    {"beyond 64 bits", "rsi short with exits", 0x0066c5d2d9e17f9eull},
    {"beyond 64 bits", "ma short with exits", 0x39703674185a0960ull},
    {"beyond 64 bits", "periodic fixed shares", 0xe557f67bb7ae3304ull},
    {"beyond 64 bits", "periodic fixed amount", 0xb6552d3c0c8ebbcbull},
    {"tiny", "indicators", 0xf11606a39455470aull},
    {"tiny", "ma 5/25", 0xa97923804a657707ull},
    {"tiny", "ma 10/30", 0xb3c0890aa11350a6ull},
    {"tiny", "ma 3/7", 0x293d1b493fe6328eull},
    {"tiny", "breakout", 0x4d7e7a90125714fdull},
    {"tiny", "rsi", 0xdbf46eda51593f19ull},
    {"tiny", "rsi 5", 0x390bd26609c66d99ull},
    {"tiny", "bollinger", 0xc125e901c3d56451ull},
    {"tiny", "bollinger 14", 0x19f1c49ad65a9d7eull},
    {"tiny", "deviation", 0xdbf968ca2abcc4e5ull},
    {"tiny", "deviation 7", 0x9fd1ab3b1319ab9bull},
    {"tiny", "buy and hold", 0xa427fe48242073f7ull},
    {"tiny", "periodic", 0xa427fe48242073f7ull},
    {"tiny", "macd", 0xa420df207a232027ull},
    {"tiny", "macd 5/13/4", 0x3cf7f4ad449d4d76ull},
    {"tiny", "stochastic", 0x182331b30cb77022ull},
    {"tiny", "stochastic 5/2", 0xaa2ac5fbc741ab5dull},
    {"tiny", "donchian", 0x6cc4b843009d0369ull},
    {"tiny", "three unanimous", 0xebf005d2518a41e5ull},
    {"tiny", "three majority", 0x5fd4f7b6d9dd0935ull},
    {"tiny", "three any", 0xb9503abec19b10c3ull},
    {"tiny", "two majority", 0xfa0cc5172e072073ull},
    {"tiny", "ma limit", 0x9ae04cb35dce1a9dull},
    {"tiny", "ma stop", 0xbc9d39d86561cb8dull},
    {"tiny", "rsi short with exits", 0x3e8d88e6f8f46fd0ull},
    {"tiny", "ma short with exits", 0x7d3b5e41678f2d5bull},
    {"tiny", "periodic fixed shares", 0x12f6fe2ce2c49ae5ull},
    {"tiny", "periodic fixed amount", 0x94a0ec8f827218b1ull},
};

TEST(RunDigests, EveryRunAndSeriesKeepsItsDigits) {
  // Counts rows that were found, whether or not their digest agreed, so the final check concerns
  // only coverage of the table.
  std::size_t checked = 0;
  for (const BarSet& set : bar_sets()) {
    std::vector<std::pair<std::string, std::uint64_t>> actual;
    actual.emplace_back("indicators", indicators_digest(set));
    // The run cases are rebuilt for each set, and their names are copied into strings that serve
    // as lookup keys.
    for (const RunCase& c : run_cases()) actual.emplace_back(c.name, run_digest(set, c));
    for (const auto& [run, digest] : actual) {
      const Expected* found = nullptr;
      for (const Expected& e : kExpected) {
        // The set name is wrapped in a string because comparing two char pointers would compare
        // addresses, not text. The scan does not stop at a match, so the last of two rows with the
        // same key would win.
        if (std::string(e.set) == set.name && run == e.run) found = &e;
      }
      char line[160];
      // Prints the result in the form of a table row, so an intended change can be copied into
      // kExpected. Zero padding keeps all 16 hex digits, as in 0x09b8f9abc06a065d. The longest row
      // for the present names has 67 characters, and snprintf would cut a longer one to fit the
      // buffer.
      std::snprintf(line, sizeof line, "{\"%s\", \"%s\", 0x%016llxull},", set.name, run.c_str(),
                    static_cast<unsigned long long>(digest));
      if (found == nullptr) {
        // This failure and the comparison below do not end the test, so one pass reports every
        // missing or changed row.
        ADD_FAILURE() << "no expected digest: " << line;
      } else {
        EXPECT_EQ(found->digest, digest) << line;
        ++checked;
      }
    }
  }
  // Catches rows that no run asks for any more, such as those left after a case is renamed or
  // removed, and also duplicate keys, since each run counts once.
  EXPECT_EQ(checked, kExpected.size());
}

}  // namespace
}  // namespace kelvatro
