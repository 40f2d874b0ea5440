// The input of a run: the daily bars of one instrument for the run's period, taken from the adjusted
// series when it covers every raw day of the period and from the raw rows otherwise, labelled with the
// adjustment method of that series; and the Japanese warm-up advice for a run on few bars.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/date.h"
#include "core/error.h"
#include "database/sqlite.h"
#include "engine/request.h"
#include "model/backtest.h"
#include "model/market.h"

namespace kelvatro {

struct LoadedPrices {
  std::vector<DailyPrice> bars;  // date ascending, from <= date <= to
  AdjustmentMethod adjustment_method = AdjustmentMethod::None;
  // Set when the instrument has an adjusted series but the run had to read raw prices: why.
  std::optional<std::string> price_warning;
  // With price_warning, the counts it states: the period's raw days and how many of them the series
  // the run could not read (the adjusted rows, or the file's adjusted closes) covers. 0 otherwise.
  std::int64_t covered_days = 0;
  std::int64_t raw_days = 0;
};

// The method an adjusted series stands for, from the kinds of all the instrument's corporate actions
// (a split or reverse split, a dividend): both SplitAndDividend, one of them SplitOnly or DividendOnly,
// none None.
AdjustmentMethod adjustment_method_of(std::span<const CorporateAction> actions);

// The instrument's bars for the period (caller holds the DbState lock). Adjusted rows (id -1, source 0,
// imported at the epoch) when the period has at least one and every raw day of the period has one,
// labelled FileAdjusted (FileAdjustedAndActions when the instrument has actions) when every raw day
// carries its file's adjusted close and by adjustment_method_of over every action of the instrument when
// none does. Otherwise the raw rows with None: without a warning when the period has no adjusted row,
// with price_warning (how many raw days the series covers, also in covered_days and raw_days) when some
// raw day lacks one or when only some days carry a file's adjusted close. No rows at all is no failure. A
// failing query or row, and a failing read of the actions, is returned; the adjusted query failing never
// falls back to the raw table.
AppResult<LoadedPrices> load_backtest_prices(sqlite3* db, std::int64_t instrument_id, Date from, Date to);

// The sentence every warm-up advice starts with; the hints follow it directly.
inline constexpr std::string_view kWarmupSentence =
    "EMAベース指標のウォームアップが不足しています。シグナルの精度が低下する可能性があります。";

// The bars a strategy should have for its indicators to settle: 3 x period for RsiReversal, 3 x slow +
// signal for Macd, the minimum run length for the others.
std::uint64_t recommended_bars(const StrategyParams& strategy);

// The advice stored with a run on `bar_count` bars: none when the count reaches the largest recommended
// count of the strategies (1 for none) or when no strategy yields a hint; otherwise kWarmupSentence
// followed by the hints of format_warmup_hints joined with ", ".
std::optional<std::string> build_warmup_warning(std::span<const StrategyParams> strategies, std::size_t bar_count);

}  // namespace kelvatro
